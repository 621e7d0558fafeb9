// The companion's own file. A program cannot delete its running image, so, once everything else
// is removed, it copies itself into a folder of its own in TEMP (private_copy.cpp) and starts the
// copy, which waits for this process to end, then deletes the companion and the install folder if
// that is left empty. The copy is held with FILE_FLAG_DELETE_ON_CLOSE and that handle handed to
// it, so that the system deletes it when the copy ends; at its end the copy moves its file out of
// its folder and removes the folder. Where the process may (an administrator) the file is also
// named for deletion at the next restart (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT), in case
// the first way leaves it.
#ifndef SATCHEL_COMPANION_SELF_REMOVAL_H
#define SATCHEL_COMPANION_SELF_REMOVAL_H

#include "text.h"

// The switch the copy is started with: /finish <process handle> <own file handle> "<image>".
extern const wchar_t kFinishSwitch[];

// Starts the copy that removes image (this program) and its folder; false when it cannot.
bool HandOverSelfRemoval(const wchar_t *image);

// The copy's part, given the text after kFinishSwitch; returns the exit code.
DWORD FinishSelfRemoval(const wchar_t *arguments);

#endif
