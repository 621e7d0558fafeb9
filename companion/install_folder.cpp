#include "install_folder.h"

#include <shlobj.h>
#include <string.h>
#include <wchar.h>

#include "links.h"

namespace {
// The system's folders that no install folder may be or hold. Programs and data of other
// products live below most of them.
const int kSystemFolders[] = {CSIDL_WINDOWS,
                              CSIDL_SYSTEM,
                              CSIDL_SYSTEMX86,
                              CSIDL_PROGRAM_FILES,
                              CSIDL_PROGRAM_FILESX86,
                              CSIDL_PROGRAM_FILES_COMMON,
                              CSIDL_PROGRAM_FILES_COMMONX86,
                              CSIDL_PROFILE,
                              CSIDL_APPDATA,
                              CSIDL_LOCAL_APPDATA,
                              CSIDL_COMMON_APPDATA,
                              CSIDL_PERSONAL,
                              CSIDL_COMMON_DOCUMENTS,
                              CSIDL_DESKTOPDIRECTORY,
                              CSIDL_COMMON_DESKTOPDIRECTORY,
                              CSIDL_STARTMENU,
                              CSIDL_COMMON_STARTMENU,
                              CSIDL_PROGRAMS,
                              CSIDL_COMMON_PROGRAMS,
                              CSIDL_FONTS};

// Which file or folder a path names, whatever name it is reached by: a folder has other names
// (a short one, a mapped or substituted drive, and under Wine the Z: drive's path to it).
struct FileId {
  DWORD volume, high, low;
};

bool IdOf(const wchar_t *path, FileId *id) {
  HANDLE handle = CreateFileW(path, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  *id = FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return known;
}

// Whether the folder of the given identity is the system folder or one that holds it: the
// system folder and each folder above it, up to its drive's root, are compared with it.
bool IsOrHolds(const FileId &folder, const wchar_t *system) {
  // (Also whether a path lies in a folder: that folder is then one of the path's parents.)
  wchar_t path[kPathSize];
  if (wcslen(system) >= kPathSize) return false;
  wcscpy(path, system);
  StripBackslash(path);
  while (true) {
    FileId id;
    if (IdOf(path, &id) && id.volume == folder.volume && id.high == folder.high &&
        id.low == folder.low)
      return true;
    wchar_t *slash = wcsrchr(path, L'\\');
    if (!slash || slash[1] == 0) return false;
    // "C:\\Windows" goes up to "C:\\", which keeps its backslash.
    slash[slash == path + 2 && path[1] == L':' ? 1 : 0] = 0;
  }
}

// A drive root ("C:" once its backslash is gone) or a share root ("\\server\share").
bool IsRoot(const wchar_t *folder) {
  size_t n = wcslen(folder);
  if (n <= 3) return true;
  if (folder[0] != L'\\' || folder[1] != L'\\') return false;
  const wchar_t *share = wcschr(folder + 2, L'\\');
  return !share || !wcschr(share + 1, L'\\');
}
}  // namespace

bool OwnPaths(wchar_t *image, wchar_t *folder) {
  wchar_t started[kPathSize];
  DWORD n = GetModuleFileNameW(0, started, kPathSize);
  if (n == 0 || n >= kPathSize) return false;
  // Started by its short name (C:\PROGRA~1\...), it still compares with the long ones.
  n = GetLongPathNameW(started, image, kPathSize);
  if (n == 0 || n >= kPathSize) wcscpy(image, started);
  wcscpy(folder, image);
  wchar_t *slash = wcsrchr(folder, L'\\');
  if (!slash) return false;
  *slash = 0;
  return true;
}

bool IsPlainFolder(const wchar_t *path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !IsLinkAt(path, attributes);
}

bool IsRemovableFolder(const wchar_t *path) {
  FileId folder;
  if (IsRoot(path) || !IsPlainFolder(path) || !IdOf(path, &folder)) return false;
  wchar_t system[kPathSize + 16];
  for (int id : kSystemFolders) {
    if (SHGetFolderPathW(0, id, 0, SHGFP_TYPE_CURRENT, system) != S_OK) continue;
    if (IsOrHolds(folder, system)) return false;
    // The user's own programs folder, where per-user installs go, which need not exist yet.
    if (id == CSIDL_LOCAL_APPDATA && JoinPath(system, L"Programs") && IsOrHolds(folder, system))
      return false;
  }
  // A 32-bit program on 64-bit Windows is told of the (x86) folders only; the 64-bit Program
  // Files and Common Files it finds in its environment.
  static const wchar_t *const kNativeFolders[] = {L"ProgramW6432", L"CommonProgramW6432"};
  for (const wchar_t *name : kNativeFolders) {
    DWORD n = GetEnvironmentVariableW(name, system, kPathSize);
    if (n > 0 && n < kPathSize && IsOrHolds(folder, system)) return false;
  }
  DWORD n = GetTempPathW(kPathSize, system);
  if (n > 0 && n < kPathSize && IsOrHolds(folder, system)) return false;
  return true;
}

bool IsUsersOwnFolder(const wchar_t *folder) {
  static const int kOwnFolders[] = {CSIDL_PROFILE, CSIDL_LOCAL_APPDATA, CSIDL_APPDATA};
  wchar_t own[kPathSize];
  for (int id : kOwnFolders)
    if (SHGetFolderPathW(0, id, 0, SHGFP_TYPE_CURRENT, own) == S_OK && LiesInside(folder, own))
      return true;
  return false;
}

bool SameFolder(const wchar_t *a, const wchar_t *b) {
  FileId first, second;
  if (!IdOf(a, &first) || !IdOf(b, &second)) return SameName(a, b);
  return first.volume == second.volume && first.high == second.high && first.low == second.low;
}

bool LiesInside(const wchar_t *path, const wchar_t *folder) {
  FileId id;
  wchar_t parent[kPathSize];
  if (!IdOf(folder, &id) || wcslen(path) >= kPathSize) return false;
  wcscpy(parent, path);
  wchar_t *slash = wcsrchr(parent, L'\\');
  if (!slash) return false;
  *slash = 0;
  return IsOrHolds(id, parent);
}
