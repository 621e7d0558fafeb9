// sxhelper.dll: the non-system DLL that extension-imports-helper.dll imports by name. A test
// plants it where a careless loader would look (beside the package, in the working directory, in
// the temporary folder); loaded at all, it ends the process with exit code 77.
#include <windows.h>

extern "C" __declspec(dllexport) int SatchelTestHelper(void) { return 0; }

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ExitProcess(77);
  return TRUE;
}
