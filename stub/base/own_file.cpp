// The package's own file, opened by its wide name: a package saved in a folder named in another
// script (a Greek user name on a Western system) has no ANSI name that opens it.
#include <windows.h>

#include "own_file.h"
#include "primitives.h"
#include "system_error.h"

namespace {
constexpr uint32_t kWidePathMax = 32768;  // the longest path the wide calls accept, and one more
}  // namespace

int32_t OpenModuleFile(uint32_t capacity) {
  WCHAR *path = (WCHAR *)MemAlloc(capacity * sizeof(WCHAR));
  if (!path) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    NoteFailureWide(L"");
    return kNoFile;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetModuleFileNameW(0, path, capacity);
  if (n >= capacity || (n != 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER)) {
    // A cut name is the name of some other file (its first characters may name another package),
    // so it is never opened.
    path[capacity - 1] = 0;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
  } else if (n != 0) {
    file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       0);
  } else {
    path[0] = 0;
  }
  if (file == INVALID_HANDLE_VALUE) NoteFailureWide(path);
  MemFree(path);
  return file == INVALID_HANDLE_VALUE ? kNoFile : (int32_t)(INT_PTR)file;
}

int32_t OpenOwnFile(void) { return OpenModuleFile(kWidePathMax); }
