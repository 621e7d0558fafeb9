#include "self_removal.h"

#include <stdlib.h>
#include <wchar.h>

#include "install_folder.h"
#include "install_list.h"
#include "links.h"

const wchar_t kFinishSwitch[] = L"/finish ";

namespace {
// The removed program has ended long before this; a copy must not wait for ever on a process
// that did not.
constexpr DWORD kEndWait = 60 * 1000;
constexpr int kAttempts = 20;
constexpr DWORD kAttemptPause = 100;
constexpr DWORD kFinishFailed = 1;
}  // namespace

bool HandOverSelfRemoval(const wchar_t *image) {
  wchar_t temp[kPathSize], copy[kPathSize];
  DWORD n = GetTempPathW(kPathSize, temp);
  // A fresh name that GetTempFileName makes (and so owns) in this user's TEMP.
  if (n == 0 || n >= kPathSize || !GetTempFileNameW(temp, L"sun", 0, copy)) return false;
  HANDLE copyHandle = INVALID_HANDLE_VALUE, self = 0;
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, 0, TRUE};
  bool started = false;
  if (CopyFileW(image, copy, FALSE)) {
    copyHandle = CreateFileW(copy, DELETE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             &inherited, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, 0);
  }
  // The copy waits on this process by a handle it inherits, which no process id reused after
  // this one's end can fool.
  if (copyHandle != INVALID_HANDLE_VALUE &&
      DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                      SYNCHRONIZE, TRUE, 0)) {
    wchar_t line[2 * kPathSize + 40];
    wsprintfW(line, L"\"%s\" %s%lx \"%s\"", copy, kFinishSwitch, (unsigned long)(UINT_PTR)self,
              image);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    // Started in TEMP, so that no process has the install folder as its current folder; out of
    // any job this process runs in where the job allows it, since a job that ends its processes
    // when it closes would end the copy before it is done.
    started = CreateProcessW(copy, line, 0, 0, TRUE, CREATE_NO_WINDOW | CREATE_BREAKAWAY_FROM_JOB,
                             0, temp, &startup, &process) ||
              CreateProcessW(copy, line, 0, 0, TRUE, CREATE_NO_WINDOW, 0, temp, &startup, &process);
    if (started) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  if (self) CloseHandle(self);
  // The copy holds its own handle now; where it did not start, closing this one deletes it.
  if (copyHandle != INVALID_HANDLE_VALUE)
    CloseHandle(copyHandle);
  else
    DeleteFileW(copy);
  if (started) MoveFileExW(copy, 0, MOVEFILE_DELAY_UNTIL_REBOOT);  // refused without the rights
  return started;
}

DWORD FinishSelfRemoval(const wchar_t *arguments) {
  wchar_t *end;
  HANDLE original = (HANDLE)(UINT_PTR)wcstoul(arguments, &end, 16);
  if (*end != L' ' || end[1] != L'"') return kFinishFailed;
  wchar_t image[kPathSize], folder[kPathSize];
  const wchar_t *start = end + 2, *close = wcschr(start, L'"');
  if (!close || (size_t)(close - start) >= kPathSize) return kFinishFailed;
  wcsncpy(image, start, (size_t)(close - start));
  image[close - start] = 0;
  wcscpy(folder, image);
  wchar_t *slash = wcsrchr(folder, L'\\');
  if (!slash) return kFinishFailed;
  *slash = 0;
  WaitForSingleObject(original, kEndWait);
  CloseHandle(original);
  // The same rule as for every other file: only inside a folder removal may work in, and never
  // through a link; and only the companion, once its list is gone, so that the switch given by
  // hand deletes nothing else.
  wchar_t list[kPathSize];
  wcscpy(list, folder);
  if (!SameName(slash + 1, kCompanionName) || !IsRemovableFolder(folder) ||
      !JoinPath(list, kListName) || GetFileAttributesW(list) != INVALID_FILE_ATTRIBUTES)
    return kFinishFailed;
  DWORD attributes = GetFileAttributesW(image);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      IsLinkAt(image, attributes))
    return kFinishFailed;
  // The image stays locked for a moment after its process ends, and a scanner may hold it.
  bool deleted = false;
  for (int i = 0; i < kAttempts && !(deleted = DeleteFileW(image)); i++) Sleep(kAttemptPause);
  RemoveDirectoryW(folder);  // only when nothing else is left in it
  return deleted ? 0 : kFinishFailed;
}
