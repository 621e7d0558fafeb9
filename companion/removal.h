// The removal, as "Apps" starts it (UninstallString) or a script (QuietUninstallString, /S):
// asks once unless silent, removes the installed files that are as installed, the folders left
// empty, the shortcuts, the entry and the list, then hands its own file over to a copy in TEMP.
#ifndef SATCHEL_COMPANION_REMOVAL_H
#define SATCHEL_COMPANION_REMOVAL_H

#include <windows.h>

// elevatedRun: started by the removal itself to get administrator rights (/elevated).
DWORD RemoveInstall(bool silent, bool elevatedRun);

#endif
