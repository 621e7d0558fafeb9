// The companion's exit codes, which docs/uninstall.md lists for administrators.
#ifndef SATCHEL_COMPANION_EXIT_CODES_H
#define SATCHEL_COMPANION_EXIT_CODES_H

#include <windows.h>

constexpr DWORD kExitRemoved = 0;        // removed; files the person changed may have been kept
constexpr DWORD kExitIncomplete = 1;     // some files could not be removed; the entry stays
constexpr DWORD kExitRefused = 2;        // no install folder, or no readable list: nothing done
constexpr DWORD kExitNotRegistered = 3;  // /register: the entry or a shortcut could not be made
constexpr DWORD kExitBadSwitch = 87;     // ERROR_INVALID_PARAMETER: a switch it does not know
constexpr DWORD kExitCancelled = 1602;   // ERROR_INSTALL_USEREXIT: the person said No

#endif
