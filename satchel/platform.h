// The few operating-system calls satchel needs, so that the rest of the tool is portable C++.
// One implementation per platform: platform_posix.cpp, platform_win32.cpp.
#ifndef SATCHEL_PLATFORM_H
#define SATCHEL_PLATFORM_H

#include <filesystem>
#include <system_error>

// Full path of the running satchel executable; empty when the system does not say.
std::filesystem::path OwnExecutablePath();

// Identifier of this process, to give temporary files names no other satchel run uses.
unsigned long CurrentProcessId();

// Moves from over to, replacing to if it exists, in one step where the file system allows, so
// that readers of to see either the old file or the new one, never a part.
std::error_code MoveReplacing(const std::filesystem::path &from, const std::filesystem::path &to);

#endif
