// Programs and documents started through the shell (ShellExecuteEx): a document, a program whose
// manifest asks for elevation, which CreateProcess cannot start, and the removal's own run with
// administrator rights.
#ifndef SATCHEL_COMPANION_SHELL_START_H
#define SATCHEL_COMPANION_SHELL_START_H

#include <windows.h>

// Starts file with verb ("open", "runas"); with SEE_MASK_NOCLOSEPROCESS in mask *process is the
// started process (or 0). The shell's own error boxes are kept away: the caller reports.
bool ShellStart(const wchar_t *verb, ULONG mask, const wchar_t *file, const wchar_t *parameters,
                const wchar_t *directory, int show, HANDLE *process);

#endif
