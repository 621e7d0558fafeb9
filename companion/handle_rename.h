// Renaming a file through a handle of it, never by name: the file renamed is the one the handle
// holds, whatever has been put at its old name since it was opened.
#ifndef SATCHEL_COMPANION_HANDLE_RENAME_H
#define SATCHEL_COMPANION_HANDLE_RENAME_H

#include "text.h"

// Gives the file of handle (opened with DELETE access) the full path to. With replace, whatever
// is at to is replaced as itself: a link there is not followed. False when it fails.
bool RenameThrough(HANDLE handle, const wchar_t *to, bool replace);

#endif
