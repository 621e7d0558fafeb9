// Runs a script against the program's windows until the program ends or the time is up.
#pragma once
#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "script.h"

// Returns the launcher's exit code: 0 when the script completed and no window came unexpected,
// 1 when a step failed or a window came unexpected, 2 when the time ran out.
int DriveProgram(ChildProcess &child, const std::vector<Step> &steps, const LaunchOptions &options);
