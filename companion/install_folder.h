// The install folder: the folder the companion runs from, and whether it is one that removal may
// work in at all.
#ifndef SATCHEL_COMPANION_INSTALL_FOLDER_H
#define SATCHEL_COMPANION_INSTALL_FOLDER_H

#include "text.h"

// This program's file and its folder (kPathSize characters each), in their long forms; false
// when the system had to cut the path.
bool OwnPaths(wchar_t *image, wchar_t *folder);

// Whether folder may be an install folder: not a drive or share root, not a link or junction,
// and neither one of the system's own folders (Windows, System32, Program Files, the profiles,
// AppData, the Start menu, the desktop, TEMP ...) nor a folder that holds one.
bool IsRemovableFolder(const wchar_t *folder);

// Whether path is a folder that is no link or junction, not followed.
bool IsPlainFolder(const wchar_t *path);

// Whether folder belongs to the user this process runs as: it lies in their profile, or in
// their application data (Local or Roaming), which policies may put outside the profile.
bool IsUsersOwnFolder(const wchar_t *folder);

// Whether a and b name the same folder, and whether path lies somewhere inside folder, whatever
// names reach them (a short name, another drive letter for the same place): compared by the
// volume and file index the system gives each, by name where it gives none.
bool SameFolder(const wchar_t *a, const wchar_t *b);
bool LiesInside(const wchar_t *path, const wchar_t *folder);

#endif
