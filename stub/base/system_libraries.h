#ifndef SATCHEL_STUB_BASE_SYSTEM_LIBRARIES_H
#define SATCHEL_STUB_BASE_SYSTEM_LIBRARIES_H

#include <windows.h>

// Library search limited to the system folder, before any library is loaded.
void RestrictDllSearch(void);
HMODULE LoadSystemLibrary(const char *name);

#endif
