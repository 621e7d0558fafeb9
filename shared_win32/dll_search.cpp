#include "dll_search.h"

#include <windows.h>

namespace {
typedef BOOL(WINAPI *SetDefaultDllDirectoriesProc)(DWORD);
}

bool LimitDllSearchToSystem(void) {
  SetDefaultDllDirectoriesProc setDefault = (SetDefaultDllDirectoriesProc)(void *)GetProcAddress(
      GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
  if (setDefault && setDefault(kLoadLibrarySearchSystem32)) return true;
  SetDllDirectoryA("");
  return false;
}
