// limited.exe PROGRAM [ARGUMENTS]: runs PROGRAM as a standard user would, with the limited token
// linked to this process's elevated one (a Wine prefix runs every program elevated, as an
// administrator's would be), waits for it and exits with its exit code. The uninstall tests
// start a package through it to install per user, with no administrator rights.
#include <windows.h>

#include <stdio.h>

int main() {
  // The command line after this program's own name, as written.
  const wchar_t *rest = GetCommandLineW();
  if (*rest == L'"') {
    rest = wcschr(rest + 1, L'"');
    rest = rest ? rest + 1 : L"";
  } else {
    while (*rest > L' ') rest++;
  }
  while (*rest == L' ') rest++;
  HANDLE token;
  TOKEN_LINKED_TOKEN linked = {};
  DWORD size = 0;
  TOKEN_ELEVATION elevation = {};
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) ||
      !GetTokenInformation(token, TokenLinkedToken, &linked, sizeof linked, &size) ||
      !GetTokenInformation(linked.LinkedToken, TokenElevation, &elevation, sizeof elevation,
                           &size) ||
      elevation.TokenIsElevated) {
    fprintf(stderr, "limited.exe: no limited token to run with\n");
    return 125;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  static wchar_t line[32768];
  wcsncpy(line, rest, 32767);
  if (!CreateProcessAsUserW(linked.LinkedToken, 0, line, 0, 0, FALSE, 0, 0, 0, &startup,
                            &process)) {
    fprintf(stderr, "limited.exe: cannot start %ls: error %lu\n", rest, GetLastError());
    return 126;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  return (int)code;
}
