// /register: run by the stub as the package's follow-up command, in the install folder. Writes
// the uninstall entry and the shortcuts, then runs the author's own follow-up command.
#ifndef SATCHEL_COMPANION_REGISTRATION_H
#define SATCHEL_COMPANION_REGISTRATION_H

#include <windows.h>

// extra: the text of the stub's /A switch ("" without one). Returns the author's command's exit
// code, or without one 0 or kExitNotRegistered.
DWORD RegisterInstall(const wchar_t *extra);

#endif
