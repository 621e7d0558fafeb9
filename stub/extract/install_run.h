#ifndef SATCHEL_STUB_EXTRACT_INSTALL_RUN_H
#define SATCHEL_STUB_EXTRACT_INSTALL_RUN_H

#include <windows.h>
#include <stdint.h>

// Copies, deciphers and expands the segments into the target folder; owner is the wizard page
// that started it, or none in a direct run.
int32_t InstallRun(HWND owner);

#endif
