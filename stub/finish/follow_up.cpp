// The follow-up command: a program started from the installed files and waited for, or a document
// handed to the shell.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include "base/message_pump.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "base/system_error.h"
#include "finish.h"
#include "resources/resource_ids.h"
#include "text/text.h"

namespace {
// .com is left out: 64-bit Windows cannot run those programs, and the shell opens what it can.
const char kProgramExtensions[3][5] = {".exe", ".bat", ".cmd"};
const char kShellVerb[] = "open";
constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED

// Through the shell: a document, or a program whose manifest asks for elevation, which
// CreateProcess cannot give. With SEE_MASK_NOCLOSEPROCESS the shell hands back the process;
// SEE_MASK_FLAG_NO_UI keeps the shell's own error boxes away, the caller reports the failure.
bool ShellStart(ULONG mask, const char *file, const char *parameters, const char *directory,
                int show, HANDLE *process) {
  SHELLEXECUTEINFOA info;
  memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = mask;
  info.lpVerb = kShellVerb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = show;
  bool started = ShellExecuteExA(&info);
  *process = info.hProcess;
  return started;
}

// CreateProcess and the shell look for a bare name beside the package and in the current folder
// first, where anything may lie: a notepad.exe saved beside a package in Downloads would be
// started. A bare name that is not among the installed files comes from the system folders only
// (System32, then the Windows folder, with .exe added when it has no extension); false when it
// is not there either.
// The follow-up did not start: the message the run ends with names the command and the reason.
int32_t NotStarted(const char *command, DWORD error) {
  NoteFailureCode(command, error);
  return kCodeFollowUp;
}

bool FromSystemFolders(const char *name, char *out) {
  char folders[2 * kPathSize + 2];
  FormatText(folders, sizeof folders, "%s;%s", folderVariables.systemFolder,
             folderVariables.windowsFolder);
  DWORD n = SearchPathA(folders, name, kProgramExtensions[0], kPathSize, out, 0);
  return n != 0 && n < kPathSize;
}
}  // namespace

bool IsProgramFile(const char *path) {
  // A trail byte is never a dot, so the last dot is found byte by byte.
  const char *dot = strrchr(path, '.');
  if (!dot) return false;
  for (const char *extension : kProgramExtensions)
    if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, dot, -1, extension, -1) == CSTR_EQUAL)
      return true;
  return false;
}

int32_t LaunchFollowUp(CleanUpProc cleanUp) {
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  uint8_t mode = packageSettings.runShowMode;
  if (mode != 3) {
    static const uint8_t kShowCommands[3] = {SW_SHOW, SW_MINIMIZE, SW_MAXIMIZE};
    // A stub started without a show command (by cmd.exe or a script) has 0 there, SW_HIDE: the
    // program would run hidden, and the stub wait for a window no one can see. A show command
    // the stub did not get is the normal one.
    if (!(startup.dwFlags & STARTF_USESHOWWINDOW)) startup.wShowWindow = SW_SHOWNORMAL;
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    if (mode < 3) startup.wShowWindow = kShowCommands[mode];
  }
  if (runState.noFollowUp) return kOk;
  // A stub started without a show command has 0 there, which would hide the document's window.
  int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;

  const char *command = packageSettings.runCommand;
  const char *base = runState.chosenFolder ? runState.chosenFolder : runState.workingFolder;
  char directory[kPathSize], inBase[kPathSize], inSystem[kPathSize];
  lstrcpynA(directory, base, kPathSize - 1);
  strcpy(inBase, directory);
  AddBackslash(inBase);
  // Among the installed files when it is there, else a path with a drive (or a URL) or from a
  // root as written, else a bare name from the system folders. A relative path that is not among
  // the installed files is refused: the system would take it from the current folder.
  const char *program = command;
  bool refused = false;
  if (strlen(inBase) + strlen(command) < kPathSize) {
    strcat(inBase, command);
    if (PathExists(inBase, 0)) program = inBase;
  }
  if (program == command && !strchr(command, ':') && command[0] != '\\' && command[0] != '/') {
    refused = strchr(command, '\\') || strchr(command, '/') || !FromSystemFolders(command, inSystem);
    if (!refused) program = inSystem;
  }
  // A drive root keeps its backslash: a bare "C:" names the current folder of drive C.
  bool driveRoot = directory[1] == ':' && directory[2] == '\\' && directory[3] == 0;
  if (!driveRoot) StripBackslash(directory);

  HANDLE process = 0;
  if (!IsProgramFile(program)) {
    // The A-switch text is for a program's command line only.
    if (refused || !ShellStart(SEE_MASK_FLAG_NO_UI, program, packageSettings.runArguments,
                               directory, show, &process))
      return NotStarted(program, refused ? ERROR_FILE_NOT_FOUND : GetLastError());
    PumpMessages(0);
    return kOk;
  }

  // The path in quotes is the command line's first token even with blanks in it. A line that does
  // not fit is refused rather than cut: a cut line would start the program with other arguments.
  const char *extra = runState.extraArguments, *arguments = packageSettings.runArguments;
  char line[kPathSize + 1];
  bool fits =
      FormatText(line, sizeof line, "\"%s\"%s%s%s%s", program, extra ? " " : "", extra ? extra : "",
                 arguments ? " " : "", arguments ? arguments : "") < (int)kPathSize &&
      !refused;
  line[kPathSize - 1] = 0;
  HWND watcher = CreateDialogParamA(runState.moduleInstance, MAKEINTRESOURCEA(IDD_SHUTDOWN_WATCHER),
                                    0, ShutdownWatcherProc, (LPARAM)cleanUp);
  PROCESS_INFORMATION started;
  if (fits) {
    if (CreateProcessA(0, line, 0, 0, FALSE, 0, 0, directory, &startup, &started)) {
      CloseHandle(started.hThread);
      process = started.hProcess;
    } else if (GetLastError() == kElevationRequired) {
      const char *parameters = line + strlen(program) + 2;  // after the quoted path
      ShellStart(SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI, program, parameters, directory,
                 show, &process);
    }
  }
  if (!process)
    return NotStarted(line, refused  ? ERROR_FILE_NOT_FOUND
                            : !fits  ? ERROR_FILENAME_EXCED_RANGE
                                     : GetLastError());
  // The queue is drained while the program runs, so the watcher hears a shutdown or log-off.
  do PumpMessages(0);
  while (WaitForSingleObject(process, 100) == WAIT_TIMEOUT);
  CloseHandle(process);
  DestroyWindow(watcher);
  return kOk;
}
