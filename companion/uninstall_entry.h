// The entry that Windows' "Apps" and "Programs and Features" list, under
// Software\Microsoft\Windows\CurrentVersion\Uninstall\<id>: in HKEY_LOCAL_MACHINE for a program
// installed with administrator rights (for all users), in HKEY_CURRENT_USER otherwise. A 32-bit
// program's HKLM entry goes to the 32-bit view (WOW6432Node), where Windows looks for it too.
#ifndef SATCHEL_COMPANION_UNINSTALL_ENTRY_H
#define SATCHEL_COMPANION_UNINSTALL_ENTRY_H

#include <stdint.h>

#include "install_list.h"

// Whether this process runs with administrator rights (an elevated token).
bool IsElevated(void);

// Whether the program in folder is installed for all users: by a process with administrator
// rights, into a folder that is not the user's own. A per-user install (%7%, below the profile)
// stays the user's when its package runs elevated (UAC turned off, the built-in Administrator,
// "Run as administrator", a deployment tool): an entry in HKLM and shortcuts for everybody would
// lead every user to one user's files.
bool IsForAllUsers(const wchar_t *folder);

// Writes root's entry for the list's program installed in folder, removed by image; sizeKiB is
// the installed size. False when it could not be written whole (what was written is removed).
bool WriteUninstallEntry(HKEY root, const InstallList &list, const wchar_t *folder,
                         const wchar_t *image, uint32_t sizeKiB);

// Whether root has an entry for id whose InstallLocation is folder: an entry of the same id
// that another install of the program wrote is not this one's.
bool EntryNamesFolder(HKEY root, const wchar_t *id, const wchar_t *folder);

// Removes root's entry for id; true when it is gone.
bool DeleteUninstallEntry(HKEY root, const wchar_t *id);

#endif
