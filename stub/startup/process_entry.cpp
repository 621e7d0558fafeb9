// The process entry, in place of the C runtime's start-up code: the stub needs none of what that
// code prepares (argv, static constructors, thread-local storage, math error hooks), and leaving
// it out saves a third of the program's size. msvcrt.dll initialises itself when it is loaded, so
// malloc and the formatters work as usual.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

extern "C" void __cdecl SatchelEntry(void) {
  // The arguments as Windows hands them to WinMain: the command line without the program's own
  // name (quoted or up to the first blank) and the blanks after it.
  char *p = GetCommandLineA();
  if (*p == '"') {
    p++;
    while (*p && *p != '"') p++;
    if (*p) p++;
  } else {
    while ((unsigned char)*p > ' ') p++;
  }
  while (*p == ' ' || *p == '\t') p++;
  STARTUPINFOA startup;
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
  ExitProcess((UINT)WinMain(GetModuleHandleA(0), 0, p, show));
}
