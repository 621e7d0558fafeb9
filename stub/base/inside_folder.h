// Deleting in folders that every program of the user can write to (TEMP, and the working folder
// in it): what is deleted is the entry itself, a link and never what it leads to, and only when
// the system reaches it inside the folder being removed.
#ifndef SATCHEL_STUB_BASE_INSIDE_FOLDER_H
#define SATCHEL_STUB_BASE_INSIDE_FOLDER_H

#include <windows.h>

// Room for a final path: the \\?\ (or \\?\UNC\) in front of a path of kPathSize.
constexpr DWORD kFinalPathSize = 268;
// The failure of an entry the system reaches outside the folder (ERROR_STOPPED_ON_SYMLINK, which
// the headers lack): it is left, and never scheduled for deletion at the next start.
constexpr DWORD kErrorOutsideFolder = 681;

// The folder (a path ending with a backslash) as the system names it when it is reached from its
// parent: the parent's final path (\\?\C:\..., with every link on the way followed) and the
// folder's own name. A link in the folder's place leads elsewhere, so nothing reached through it
// lies inside. Empty when the system does not say; then nothing is checked but the attributes.
void FinalFolderPath(const char *folder, WCHAR *out);
// Deletes the file or empty folder at path through one handle on the entry itself, when the
// system reaches it inside `inside` (a FinalFolderPath) or when that is empty; a read-only file
// is cleared first. While another program holds it without delete sharing it is tried again,
// with `retry`, as for a scanner. False with the last error when it stays.
bool DeleteInside(const char *path, const WCHAR *inside, bool retry);

#endif
