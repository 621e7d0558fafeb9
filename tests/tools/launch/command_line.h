// The launcher's own command line:
//   satchel-launch.exe [--timeout SECONDS] [--script FILE] [--shots DIR] [--cwd DIR]
//                      [--args-file FILE] [--env NAME=VALUE]... [--show N] -- PROGRAM REST
#pragma once
#include <string>
#include <vector>

struct LaunchOptions {
  double timeoutSeconds = 30;
  std::string scriptPath;  // empty: no script
  std::string shotsDir;    // empty: no screenshots
  std::string workDir;     // empty: the launcher's own
  // NAME=VALUE settings for the program's environment. Wine sets TEMP and TMP from the registry,
  // not from the Unix environment, so a test that gives a program its own temporary folder says
  // so here.
  std::vector<std::string> environment;
  // --show N starts the program as Explorer does, with STARTF_USESHOWWINDOW and show command N
  // (1, SW_SHOWNORMAL, for an ordinary double click); -1 leaves the flag clear.
  int showCommand = -1;
  std::string program;  // without its quotes
  std::string rest;     // the program's arguments, byte for byte
};

// Reads the raw command line (GetCommandLineA), not argv: REST must reach the program exactly as
// written, with runs of spaces and quotes intact, so it is everything after the one separator
// that follows PROGRAM. --args-file takes REST from a file's bytes instead, because `wine` builds
// a program's command line from Unix arguments and quotes any that hold spaces or quotes.
// Returns an empty string on success, otherwise what is wrong.
std::string ParseLaunchCommandLine(const char *raw, LaunchOptions &options);

// The command line CreateProcess gets: the quoted program, then REST after one space if any.
std::string ChildCommandLine(const LaunchOptions &options);
