// The extension library's hooks: undecorated __cdecl exports.
#include <windows.h>

#include "base/primitives.h"
#include "base/run_state.h"
#include "extension.h"
#include "package_format.h"

int32_t ResolveHooks(uint8_t mask) {
  HMODULE library = runState.extensionLibrary;
  if (!library) return kCodeHookMissing;
  // In the order StartHook, FileHook, EndHook. The first one missing ends the lookups: the hooks
  // after it are not looked up, so an EndHook is not run at the end of a start that failed.
  if (mask & kHookStart) {
    runState.startHook = (StartHookProc)(void *)GetProcAddress(library, SATCHEL_HOOK_START);
    if (!runState.startHook) return kCodeHookMissing;
  }
  if (mask & kHookFile) {
    runState.fileHook = (FileHookProc)(void *)GetProcAddress(library, SATCHEL_HOOK_FILE);
    if (!runState.fileHook) return kCodeHookMissing;
  }
  if (mask & kHookEnd) {
    runState.endHook = (EndHookProc)(void *)GetProcAddress(library, SATCHEL_HOOK_END);
    if (!runState.endHook) return kCodeHookMissing;
  }
  return kOk;
}

int32_t UnloadExtensionLibrary(void) {
  if (!runState.extensionLibrary) return 0;
  if (runState.endHook) runState.endHook();
  runState.startHook = 0;
  runState.fileHook = 0;
  runState.endHook = 0;
  FreeLibrary(runState.extensionLibrary);
  runState.extensionLibrary = 0;
  // Let go of the file, which is held without delete sharing: it goes with the working folder.
  CloseHandle(runState.extensionFile);
  return 0;
}
