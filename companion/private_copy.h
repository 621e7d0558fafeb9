// The copy of the companion that removes its file (self_removal.cpp says why there is one), made
// so that the program started is the one written and nobody else's: in a new folder of its own
// in TEMP that only this process's account may enter, and checked through the handle it is then
// held by, without write or delete sharing, until the copy runs.
//
// TEMP is writable by every program of the user, also the unelevated ones while the removal runs
// elevated, so whatever lies there by a known name can be replaced between its making and its
// start. The folder is made and opened in one step (nobody can put another in its place), with a
// protected DACL and owner of the account alone; the copy is written through a handle of its own
// (CREATE_NEW), then opened once more for the start and compared with what was written, file
// identity and bytes, through that handle, which no one can then write, delete or rename past.
#ifndef SATCHEL_COMPANION_PRIVATE_COPY_H
#define SATCHEL_COMPANION_PRIVATE_COPY_H

#include "text.h"

struct PrivateCopy {
  HANDLE folder = INVALID_HANDLE_VALUE;  // held without delete sharing while the copy is made
  // Inheritable, FILE_FLAG_DELETE_ON_CLOSE, only read sharing: the copy's own hold on its file.
  HANDLE file = INVALID_HANDLE_VALUE;
  wchar_t path[kPathSize];  // the copy's path, through no link: what CreateProcess is given
};

// Copies image into a new folder below temp and checks it; false, with nothing left, when any
// step fails or the file held is not the one written.
bool MakePrivateCopy(const wchar_t *image, const wchar_t *temp, PrivateCopy *copy);

// Lets go of the copy: once it runs, its own handle and the folder stay for it; where it did
// not start, the file and the folder are removed.
void ReleasePrivateCopy(PrivateCopy *copy, bool started);

#endif
