// The stub's entry: start-up, run, clean-up, and one way out with the last code.
#include <windows.h>
#include <objbase.h>

#include "base/run_state.h"
#include "base/system_libraries.h"
#include "extract/extract.h"
#include "startup.h"
#include "text/text.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  // Before anything can load a library: nothing from the package's own folder.
  RestrictDllSearch();
  // ShellExecuteEx (the follow-up command) and the folder browser may hand their work to shell
  // extensions, which are COM objects: the shell asks its callers for COM on the calling thread,
  // in a single-threaded apartment, with OLE1's DDE off. Once, for the whole run.
  // The process's end lets go of it.
  CoInitializeEx(0, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  runState.lastResult = StartUp(instance, commandLine, showCommand);
  if (runState.lastResult == kOk) runState.lastResult = RunPackage();
  // A run the person stopped ends without a box: they know, and nothing failed. The code stays.
  if (runState.lastResult > 0 && !(runState.cancelled && runState.lastResult == kCodeCancelled))
    ShowMessage(GetActiveWindow(), runState.lastResult, kTextErrorCaption, MB_ICONEXCLAMATION);
  CleanUp();
  ExitProcess((UINT)runState.lastResult);
}
