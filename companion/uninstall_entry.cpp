/*
 * Writes, checks and deletes the program's uninstall key under a root the caller picks. The three
 * entry functions build the key's path from the id through KeyOf, so an id too long for the buffer
 * fails in each before the registry is touched. Writing is all or nothing: the first value that
 * fails stops the later ones, and the key is then deleted whole.
 */
#include "uninstall_entry.h"

#include <string.h>
#include <wchar.h>

#include "install_folder.h"

namespace {
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The prefix takes 52 characters, so an id of up to 267 fits with the terminator.
constexpr size_t kKeySize = 64 + 256;

bool KeyOf(const wchar_t *id, wchar_t *key) {
  if (wcslen(kUninstallKey) + wcslen(id) >= kKeySize) return false;
  wcscpy(key, kUninstallKey);
  wcscat(key, id);
  return true;
}

bool SetText(HKEY key, const wchar_t *name, const wchar_t *value) {
  // The size is in bytes and counts the terminator: "1.0" is stored as (3 + 1) * 2 = 8.
  return RegSetValueExW(key, name, 0, REG_SZ, (const BYTE *)value,
                        (DWORD)((wcslen(value) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const wchar_t *name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE *)&value, sizeof value) ==
         ERROR_SUCCESS;
}
}  // namespace

bool IsElevated(void) {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation = {0};
  DWORD size = 0;
  bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                  elevation.TokenIsElevated;
  CloseHandle(token);
  return elevated;
}

bool IsForAllUsers(const wchar_t *folder) { return IsElevated() && !IsUsersOwnFolder(folder); }

bool WriteUninstallEntry(HKEY root, const InstallList &list, const wchar_t *folder,
                         const wchar_t *image, uint32_t sizeKiB) {
  wchar_t name[kKeySize];
  HKEY key;
  if (!KeyOf(list.id, name) || RegCreateKeyExW(root, name, 0, 0, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                                               0, &key, 0) != ERROR_SUCCESS)
    return false;
  // The command lines quote the program's path: unquoted, a path with blanks is taken apart at
  // the first one (C:\Program would be started for C:\Program Files\...).
  wchar_t command[kPathSize + 8], icon[kPathSize + 4];
  // At its longest, a path of 259 characters, two quotes, the " /S" added below and the terminator
  // make 265 of the 268 characters.
  wsprintfW(command, L"\"%s\"", image);
  bool written = SetText(key, L"DisplayName", list.name) &&
                 SetText(key, L"InstallLocation", folder) &&
                 SetText(key, L"UninstallString", command);
  // Extends the same buffer, so UninstallString must already be stored by now.
  wcscat(command, L" /S");
  written = written && SetText(key, L"QuietUninstallString", command) &&
            SetNumber(key, L"EstimatedSize", sizeKiB) && SetNumber(key, L"NoModify", 1) &&
            SetNumber(key, L"NoRepair", 1);
  if (list.version) written = written && SetText(key, L"DisplayVersion", list.version);
  if (list.publisher) written = written && SetText(key, L"Publisher", list.publisher);
  // The icon as "path,index": the index keeps a comma in the path from being read as one.
  const wchar_t *iconFile = list.icon            ? list.icon
                            : list.shortcutCount ? list.shortcuts[0].target
                                                 : 0;
  wcscpy(icon, folder);
  // An icon path that does not fit only leaves DisplayIcon out; the entry still counts as written.
  if (iconFile && JoinPath(icon, iconFile)) {
    wcscat(icon, L",0");
    written = written && SetText(key, L"DisplayIcon", icon);
  }
  SYSTEMTIME today;
  GetLocalTime(&today);
  wchar_t date[12];
  // Padded to eight digits, year first: 5 March 2024 gives 20240305.
  wsprintfW(date, L"%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
  written = written && SetText(key, L"InstallDate", date);
  RegCloseKey(key);
  if (!written) DeleteUninstallEntry(root, list.id);
  return written;
}

bool EntryNamesFolder(HKEY root, const wchar_t *id, const wchar_t *folder) {
  wchar_t name[kKeySize], location[kPathSize + 1];
  HKEY key;
  if (!KeyOf(id, name) || RegOpenKeyExW(root, name, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  // Holds back one character, so that the terminator set below stays in bounds even when the value
  // fills the rest; a longer value makes the query fail, and the answer is false.
  DWORD type = 0, size = sizeof location - sizeof(wchar_t);
  LONG read = RegQueryValueExW(key, L"InstallLocation", 0, &type, (BYTE *)location, &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return false;
  location[size / sizeof(wchar_t)] = 0;  // the value need not be terminated
  StripBackslash(location);
  return SameFolder(location, folder);
}

bool DeleteUninstallEntry(HKEY root, const wchar_t *id) {
  wchar_t name[kKeySize];
  if (!KeyOf(id, name)) return false;
  LONG result = RegDeleteKeyW(root, name);
  // A key that was already absent counts as removed, so a repeated call succeeds.
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}
