// comctl32 is not one of the system's known DLLs, so it is loaded from the system folder rather
// than imported; the manifest makes that version 6. The wizard takes its sheet from the same.
#include <windows.h>

#include "common_controls.h"
#include "system_libraries.h"

FARPROC CommonControlsFunction(const char *name) {
  static HMODULE comctl;
  if (!comctl) comctl = LoadSystemLibrary("comctl32.dll");
  return comctl ? GetProcAddress(comctl, name) : 0;
}
