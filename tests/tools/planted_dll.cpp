// A DLL that stands in for one planted beside a package: loaded at all, it ends the process with
// exit code 77, so a test sees at once that the stub took a library from the wrong folder.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ExitProcess(77);
  return TRUE;
}
