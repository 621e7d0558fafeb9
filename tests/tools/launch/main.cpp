// satchel-launch.exe: starts a program, drives its windows from a script, and reports what it saw
// and the program's full 32-bit exit code (`wine program.exe` gives only the low 8 bits).
// The command line is in command_line.h, the script in script.h, the output lines in report.h.
#include <windows.h>

#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "driver.h"
#include "report.h"
#include "script.h"

int main() {
  LaunchOptions options;
  std::string error = ParseLaunchCommandLine(GetCommandLineA(), options);
  std::vector<Step> steps;
  if (error.empty() && !options.scriptPath.empty()) error = LoadScript(options.scriptPath, steps);
  if (error.empty() && !options.shotsDir.empty())
    CreateDirectoryA(options.shotsDir.c_str(), nullptr);
  // Wine starts its desktop process (explorer.exe) for the first program of a session that asks
  // for the desktop. Asking here makes it the launcher's child; started by the program, it would
  // join the program's job and be ended with it, under every other program of the prefix.
  GetDesktopWindow();
  // The program inherits the launcher's environment.
  for (const std::string &setting : options.environment) {
    size_t equals = setting.find('=');
    SetEnvironmentVariableA(setting.substr(0, equals).c_str(), setting.c_str() + equals + 1);
  }
  ChildProcess child;
  if (error.empty())
    error = child.Start(ChildCommandLine(options), options.workDir, options.showCommand);
  if (!error.empty()) {
    Report("failed: " + error);
    return 1;
  }
  return DriveProgram(child, steps, options);
}
