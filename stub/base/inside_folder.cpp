#include "inside_folder.h"

#include <string.h>

#include "primitives.h"
#include "run_state.h"
#include "sharing_retry.h"

namespace {
// The one decision of whether an open entry belongs to the folder: the final path the system
// gives it is the folder's own or lies below it. Windows opens a link as itself here, whose
// final path is its own place; Wine shows a Unix symbolic link to a file as a plain file, and
// resolves its final path to the file it leads to, outside.
bool IsReachedInside(HANDLE entry, const WCHAR *folder) {
  size_t length = (size_t)lstrlenW(folder);
  if (length == 0) return true;
  WCHAR final[kFinalPathSize];
  DWORD n = GetFinalPathNameByHandleW(entry, final, kFinalPathSize, FILE_NAME_NORMALIZED);
  return n >= length && n < kFinalPathSize && memcmp(final, folder, length * sizeof *final) == 0 &&
         (final[length] == 0 || final[length] == L'\\');
}

bool Dispose(HANDLE entry) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition);
}
}  // namespace

void FinalFolderPath(const char *folder, WCHAR *out) {
  out[0] = 0;
  char self[kPathSize], parent[kPathSize] = "";
  lstrcpynA(self, folder, kPathSize);
  StripBackslash(self);
  ParentFolder(parent, self);
  size_t cut = strlen(parent);
  if (cut == 0) return;
  if (parent[cut - 1] == ':') strcpy(parent + cut, "\\");  // the drive's root, not its folder
  HANDLE handle = CreateFileA(parent, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
  if (handle == INVALID_HANDLE_VALUE) return;
  DWORD n = GetFinalPathNameByHandleW(handle, out, kFinalPathSize, FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (n == 0 || n >= kFinalPathSize - 2) n = 0;
  if (n > 0 && out[n - 1] == L'\\') n--;  // \\?\C:\ for a root
  out[n] = L'\\';
  if (n == 0 || !MultiByteToWideChar(CP_ACP, 0, self + cut + 1, -1, out + n + 1,
                                     (int)(kFinalPathSize - n - 1)))
    out[0] = 0;
}

bool DeleteInside(const char *path, const WCHAR *inside, bool retry) {
  uint32_t pauses = 0;
  HANDLE entry;
  for (;;) {
    entry = CreateFileA(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (entry != INVALID_HANDLE_VALUE) break;
    if (!retry || !RetryWhenShared(&pauses)) return false;
  }
  // Checked, cleared and deleted through the one handle: what goes is the entry that was checked.
  bool deleted = false;
  DWORD error = kErrorOutsideFolder;
  if (IsReachedInside(entry, inside)) {
    deleted = Dispose(entry);
    // Windows refuses to delete a read-only file; inside the folder it is ours to delete (the
    // package may carry one).
    FILE_BASIC_INFO basic;
    if (!deleted && GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
      basic.FileAttributes &= ~(DWORD)FILE_ATTRIBUTE_READONLY;
      if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      deleted =
          SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic) && Dispose(entry);
    }
    error = GetLastError();
  }
  CloseHandle(entry);
  SetLastError(error);
  return deleted;
}
