#include <windows.h>

#include <vector>

#include "platform.h"

std::filesystem::path OwnExecutablePath() {
  // GetModuleFileNameW cuts the path to fit and says so only by filling the buffer; grow until
  // the path fits, up to the 32767 characters of an extended-length path.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), (DWORD)buffer.size());
    if (n == 0) return {};
    if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

std::error_code MoveReplacing(const std::filesystem::path &from, const std::filesystem::path &to) {
  // Without MOVEFILE_REPLACE_EXISTING Windows refuses to move onto an existing file.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {};
  return std::error_code((int)GetLastError(), std::system_category());
}
