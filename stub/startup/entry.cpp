// The stub's entry: start-up, run, clean-up, and one way out with the last code.
#include <windows.h>

#include "base/run_state.h"
#include "base/system_libraries.h"
#include "startup.h"
#include "text/text.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  // Before anything can load a library: nothing from the package's own folder.
  RestrictDllSearch();
  runState.lastResult = StartUp(instance, commandLine, showCommand);
  if (runState.lastResult == kOk) runState.lastResult = RunPackage();
  if (runState.lastResult > 0)
    ShowMessage(GetActiveWindow(), runState.lastResult, kTextErrorCaption, MB_ICONEXCLAMATION);
  CleanUp();
  ExitProcess((UINT)runState.lastResult);
}
