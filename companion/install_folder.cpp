#include "install_folder.h"

#include <shlobj.h>
#include <string.h>
#include <wchar.h>

namespace {
// The system's folders that no install folder may be or hold. Programs and data of other
// products live below most of them.
const int kSystemFolders[] = {
    CSIDL_WINDOWS,           CSIDL_SYSTEM,           CSIDL_SYSTEMX86,
    CSIDL_PROGRAM_FILES,     CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
    CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_PROFILE,    CSIDL_APPDATA,
    CSIDL_LOCAL_APPDATA,     CSIDL_COMMON_APPDATA,   CSIDL_PERSONAL,
    CSIDL_COMMON_DOCUMENTS,  CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_STARTMENU,         CSIDL_COMMON_STARTMENU, CSIDL_PROGRAMS,
    CSIDL_COMMON_PROGRAMS,   CSIDL_FONTS};

// Whether folder is the system folder, or holds it. The system folder is compared in its long
// form: TEMP, for one, is often named by its short one.
bool IsOrHolds(const wchar_t *folder, const wchar_t *system) {
  wchar_t longForm[kPathSize];
  DWORD n = GetLongPathNameW(system, longForm, kPathSize);
  if (n == 0 || n >= kPathSize) wcscpy(longForm, system);
  StripBackslash(longForm);
  return *longForm && (SameName(folder, longForm) || IsInside(longForm, folder));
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
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsRemovableFolder(const wchar_t *folder) {
  if (IsRoot(folder) || !IsPlainFolder(folder)) return false;
  wchar_t system[kPathSize + 16];
  for (int id : kSystemFolders) {
    if (SHGetFolderPathW(0, id, 0, SHGFP_TYPE_CURRENT, system) != S_OK) continue;
    StripBackslash(system);
    if (IsOrHolds(folder, system)) return false;
    wchar_t *slash = wcsrchr(system, L'\\');
    if (id == CSIDL_LOCAL_APPDATA) {
      // The user's own programs folder, where per-user installs go.
      if (JoinPath(system, L"Programs") && IsOrHolds(folder, system)) return false;
    } else if (id == CSIDL_PROFILE && slash) {
      // The profiles' folder (C:\Users) holds every user's profile.
      *slash = 0;
      if (IsOrHolds(folder, system)) return false;
    }
  }
  // A 32-bit program on 64-bit Windows is told of Program Files (x86) only.
  DWORD n = GetEnvironmentVariableW(L"ProgramW6432", system, kPathSize);
  if (n > 0 && n < kPathSize && IsOrHolds(folder, system)) return false;
  n = GetTempPathW(kPathSize, system);
  if (n > 0 && n < kPathSize && IsOrHolds(folder, system)) return false;
  return true;
}
