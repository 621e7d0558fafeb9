// The extension library's hooks: undecorated __cdecl exports.
#include <windows.h>

#include "extension.h"
#include "extract/primitives.h"
#include "package_format.h"
#include "run_state.h"

namespace {
// The export of one hook; a missing one makes the result 48.
FARPROC FindHook(HMODULE library, const char *name, int32_t *result) {
  FARPROC hook = GetProcAddress(library, name);
  if (!hook) *result = kCodeHookMissing;
  return hook;
}
}  // namespace

int32_t ResolveHooks(uint8_t mask) {
  HMODULE library = runState.extensionLibrary;
  if (!library) return kCodeHookMissing;
  int32_t result = kOk;
  if (mask & kHookStart)
    runState.startHook = (StartHookProc)(void *)FindHook(library, SATCHEL_HOOK_START, &result);
  if (mask & kHookFile)
    runState.fileHook = (FileHookProc)(void *)FindHook(library, SATCHEL_HOOK_FILE, &result);
  if (mask & kHookEnd)
    runState.endHook = (EndHookProc)(void *)FindHook(library, SATCHEL_HOOK_END, &result);
  return result;
}

int32_t UnloadExtensionLibrary(void) {
  if (!runState.extensionLibrary) return 0;
  if (runState.endHook) runState.endHook();
  runState.startHook = 0;
  runState.fileHook = 0;
  runState.endHook = 0;
  FreeLibrary(runState.extensionLibrary);
  runState.extensionLibrary = 0;
  // Let go of the file before it is deleted: it is held without delete sharing.
  CloseHandle(runState.extensionFile);
  DeleteFileA(runState.extensionLibraryPath);
  MemFree(runState.extensionLibraryPath);
  runState.extensionLibraryPath = 0;
  return 0;
}
