#ifndef SATCHEL_STUB_STARTUP_INSTALL_RUN_H
#define SATCHEL_STUB_STARTUP_INSTALL_RUN_H

#include <windows.h>
#include <stdint.h>

// Copies, deciphers and expands the segments into the target folder, with the progress dialog up
// unless the run is silent; owner is the wizard page that started it, or none in a direct run.
int32_t InstallRun(HWND owner);

#endif
