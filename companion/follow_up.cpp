#include "follow_up.h"

#include <stdlib.h>
#include <wchar.h>

#include "shell_start.h"

namespace {
constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED

bool IsProgram(const wchar_t *path) {
  const wchar_t *dot = wcsrchr(path, L'.');
  if (!dot || wcschr(dot, L'\\')) return false;
  static const wchar_t *const kExtensions[] = {L".exe", L".bat", L".cmd"};
  for (const wchar_t *extension : kExtensions)
    if (SameName(dot, extension)) return true;
  return false;
}

// The program as the stub finds its follow-up: among the installed files, else a path with a
// drive or from a root as written, else a bare name from System32 and the Windows folder, never
// from the current folder. False for a relative path that is not installed.
bool FindProgram(const wchar_t *command, const wchar_t *folder, wchar_t *program) {
  wcscpy(program, folder);
  if (JoinPath(program, command) && GetFileAttributesW(program) != INVALID_FILE_ATTRIBUTES)
    return true;
  if (wcschr(command, L':') || command[0] == L'\\' || command[0] == L'/') {
    if (wcslen(command) >= kPathSize) return false;
    wcscpy(program, command);
    return true;
  }
  if (wcschr(command, L'\\') || wcschr(command, L'/')) return false;
  wchar_t system[kPathSize], windows[kPathSize], folders[2 * kPathSize + 2];
  UINT s = GetSystemDirectoryW(system, kPathSize), w = GetWindowsDirectoryW(windows, kPathSize);
  if (s == 0 || s >= kPathSize || w == 0 || w >= kPathSize) return false;
  wsprintfW(folders, L"%s;%s", system, windows);
  DWORD n = SearchPathW(folders, command, L".exe", kPathSize, program, 0);
  return n != 0 && n < kPathSize;
}
}  // namespace

DWORD RunAuthorCommand(const InstallList &list, const wchar_t *folder, const wchar_t *extra) {
  // The stub started the companion with the show command meant for the follow-up program.
  STARTUPINFOW startup;
  GetStartupInfoW(&startup);
  int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
  const wchar_t *arguments = list.arguments ? list.arguments : L"";
  wchar_t program[kPathSize];
  if (!FindProgram(list.run, folder, program)) return kFollowUpFailed;
  HANDLE process = 0;
  if (!IsProgram(program))
    return ShellStart(L"open", 0, program, arguments, folder, show, &process) ? 0 : kFollowUpFailed;

  // "program" [/A text] arguments, as the stub builds the line; one that does not fit is
  // refused rather than cut.
  size_t size = wcslen(program) + wcslen(extra) + wcslen(arguments) + 8;
  if (size > 32767) return kFollowUpFailed;
  wchar_t *line = (wchar_t *)malloc(size * sizeof(wchar_t));
  if (!line) return kFollowUpFailed;
  // (wsprintf writes at most 1024 characters; an argument may be longer.)
  wcscpy(line, L"\"");
  wcscat(wcscat(line, program), L"\"");
  if (*extra) wcscat(wcscat(line, L" "), extra);
  if (*arguments) wcscat(wcscat(line, L" "), arguments);
  PROCESS_INFORMATION started;
  if (CreateProcessW(0, line, 0, 0, FALSE, 0, 0, folder, &startup, &started)) {
    CloseHandle(started.hThread);
    process = started.hProcess;
  } else if (GetLastError() == kElevationRequired) {
    // A program whose manifest asks for elevation: only the shell can start it.
    ShellStart(L"open", SEE_MASK_NOCLOSEPROCESS, program, line + wcslen(program) + 2, folder, show,
               &process);
  }
  free(line);
  if (!process) return kFollowUpFailed;
  WaitForSingleObject(process, INFINITE);
  DWORD code = kFollowUpFailed;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}
