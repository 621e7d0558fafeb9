// A package is usually started from a downloads folder, where anyone may have left a DLL named
// like a system one. Library search is therefore limited to the system folder before the first
// library is loaded, and libraries opened by name are taken from there.
#include <windows.h>
#include <string.h>

#include "dll_search.h"
#include "run_state.h"
#include "system_libraries.h"

namespace {
bool systemSearchOnly = false;
}

void RestrictDllSearch(void) { systemSearchOnly = LimitDllSearchToSystem(); }

HMODULE LoadSystemLibrary(const char *name) {
  if (systemSearchOnly) return LoadLibraryExA(name, 0, kLoadLibrarySearchSystem32);
  // Older systems: name the file in the system folder in full, so the program's own folder
  // is never searched.
  char path[kPathSize];
  UINT n = GetSystemDirectoryA(path, kPathSize);
  size_t nameLength = strlen(name);
  if (n == 0 || n + 1 + nameLength >= kPathSize) return 0;
  path[n] = '\\';
  memcpy(path + n + 1, name, nameLength + 1);
  return LoadLibraryA(path);
}
