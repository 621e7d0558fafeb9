#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform.h"

std::filesystem::path OwnExecutablePath() {
  // Linux names the executable of every process through /proc; a link that cannot be read (no
  // /proc mounted) leaves the caller to ask for an explicit path.
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || (size_t)n >= buffer.size()) return {};
  return std::filesystem::path(std::string(buffer.data(), (size_t)n));
}

unsigned long CurrentProcessId() { return (unsigned long)getpid(); }

std::error_code MoveReplacing(const std::filesystem::path &from, const std::filesystem::path &to) {
  // rename() replaces the target atomically within one file system.
  if (rename(from.c_str(), to.c_str()) == 0) return {};
  return std::error_code(errno, std::generic_category());
}
