// The package's shortcuts: .lnk files made through the shell's IShellLink, in the Start menu's
// Programs folder or on the desktop, the user's own or all users'. COM must be initialised on
// the calling thread (single-threaded apartment, as the shell's objects want).
#ifndef SATCHEL_COMPANION_SHORTCUTS_H
#define SATCHEL_COMPANION_SHORTCUTS_H

#include "install_list.h"

// Makes the shortcut to folder\target, replacing one of the same name (a link of that name as
// itself, never written through); false when it fails.
bool CreateShortcut(const Shortcut &shortcut, const wchar_t *folder, bool allUsers);

// Removes the shortcut when it is a plain .lnk file that still leads into folder, through a
// handle opened on it itself; one that the person pointed elsewhere, or a link or folder of that
// name, is not the one made and stays. False only when a shortcut of ours is there and could not
// be removed (or is held open so that it cannot be told).
bool RemoveShortcut(const Shortcut &shortcut, const wchar_t *folder, bool allUsers);

#endif
