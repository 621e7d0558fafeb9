#ifndef SATCHEL_STUB_BASE_COMMON_CONTROLS_H
#define SATCHEL_STUB_BASE_COMMON_CONTROLS_H

#include <windows.h>

// A function of the comctl32 loaded from the system folder, or none.
FARPROC CommonControlsFunction(const char *name);

#endif
