#include "self_removal.h"

#include <stdlib.h>
#include <wchar.h>

#include "handle_rename.h"
#include "install_folder.h"
#include "install_list.h"
#include "private_copy.h"
#include "links.h"

const wchar_t kFinishSwitch[] = L"/finish ";

namespace {
// The removed program has ended long before this; a copy must not wait for ever on a process
// that did not.
constexpr DWORD kEndWait = 60 * 1000;
constexpr int kAttempts = 20;
constexpr DWORD kAttemptPause = 100;
constexpr DWORD kFinishFailed = 1;

// The companion's own file removed, and its folder if that is left empty. The same rule as for
// every other file: only inside a folder removal may work in, and never through a link; and only
// the companion, once its list is gone, so that the switch given by hand deletes nothing else.
DWORD RemoveCompanion(const wchar_t *image) {
  wchar_t folder[kPathSize], list[kPathSize];
  wcscpy(folder, image);
  wchar_t *slash = wcsrchr(folder, L'\\');
  if (!slash) return kFinishFailed;
  *slash = 0;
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

// Whether handle is open on the file path names.
bool IsFileOf(HANDLE handle, const wchar_t *path) {
  HANDLE named =
      CreateFileW(path, FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING, 0, 0);
  BY_HANDLE_FILE_INFORMATION a, b;
  bool same = named != INVALID_HANDLE_VALUE && GetFileInformationByHandle(named, &a) &&
              GetFileInformationByHandle(handle, &b) &&
              a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
              a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
  return same;
}

// The copy's last step, for its own folder. Its file is mapped as this process's image and goes
// only after the process (its handle, FILE_FLAG_DELETE_ON_CLOSE, closes then); but a running image
// may be renamed, so it moves out beside the folder, into TEMP, and the emptied folder goes now.
// (Running already, the copy cannot be swapped any more.) Where this process may (an
// administrator), the file is also named for deletion at the next restart, in case the system
// keeps it while its image is mapped.
void LeaveOwnFolder(HANDLE own) {
  wchar_t file[kPathSize], folder[kPathSize];
  DWORD n = GetModuleFileNameW(0, file, kPathSize);
  if (n == 0 || n >= kPathSize || !IsFileOf(own, file)) return;
  wcscpy(folder, file);
  wchar_t *slash = wcsrchr(folder, L'\\');
  if (!slash || (size_t)(slash - folder) + 5 > kPathSize) return;
  *slash = 0;
  wchar_t moved[kPathSize];
  wcscpy(moved, folder);
  wcscat(moved, L".tmp");
  if (RenameThrough(own, moved, false)) {
    wcscpy(file, moved);
    RemoveDirectoryW(folder);
  }
  // Refused without the rights. The file first: the restart deletes in the order named, and a
  // folder only once it is empty.
  MoveFileExW(file, 0, MOVEFILE_DELAY_UNTIL_REBOOT);
  if (GetFileAttributesW(folder) != INVALID_FILE_ATTRIBUTES)
    MoveFileExW(folder, 0, MOVEFILE_DELAY_UNTIL_REBOOT);
}
}  // namespace

bool HandOverSelfRemoval(const wchar_t *image) {
  wchar_t temp[kPathSize];
  DWORD n = GetTempPathW(kPathSize, temp);
  PrivateCopy copy;
  if (n == 0 || n >= kPathSize || !MakePrivateCopy(image, temp, &copy)) return false;
  HANDLE self = 0;
  bool started = false;
  // The copy waits on this process by a handle it inherits, which no process id reused after
  // this one's end can fool.
  if (DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                      SYNCHRONIZE, TRUE, 0)) {
    wchar_t line[2 * kPathSize + 60];
    wsprintfW(line, L"\"%s\" %s%lx %lx \"%s\"", copy.path, kFinishSwitch,
              (unsigned long)(UINT_PTR)self, (unsigned long)(UINT_PTR)copy.file, image);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    // Started in TEMP, so that no process has the install folder as its current folder; out of
    // any job this process runs in where the job allows it, since a job that ends its processes
    // when it closes would end the copy before it is done.
    started =
        CreateProcessW(copy.path, line, 0, 0, TRUE, CREATE_NO_WINDOW | CREATE_BREAKAWAY_FROM_JOB, 0,
                       temp, &startup, &process) ||
        CreateProcessW(copy.path, line, 0, 0, TRUE, CREATE_NO_WINDOW, 0, temp, &startup, &process);
    if (started) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    CloseHandle(self);
  }
  ReleasePrivateCopy(&copy, started);
  return started;
}

DWORD FinishSelfRemoval(const wchar_t *arguments) {
  wchar_t *end;
  HANDLE original = (HANDLE)(UINT_PTR)wcstoul(arguments, &end, 16);
  HANDLE own = (HANDLE)(UINT_PTR)wcstoul(end, &end, 16);
  if (*end != L' ' || end[1] != L'"') return kFinishFailed;
  wchar_t image[kPathSize];
  const wchar_t *start = end + 2, *close = wcschr(start, L'"');
  if (!close || (size_t)(close - start) >= kPathSize) return kFinishFailed;
  wcsncpy(image, start, (size_t)(close - start));
  image[close - start] = 0;
  WaitForSingleObject(original, kEndWait);
  CloseHandle(original);
  DWORD code = RemoveCompanion(image);
  LeaveOwnFolder(own);
  return code;
}
