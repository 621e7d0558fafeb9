// Helpers for the companion's procedure tests: scratch folders and files, in UTF-16 as the
// companion works.
#ifndef SATCHEL_TESTS_COMPANION_SUPPORT_H
#define SATCHEL_TESTS_COMPANION_SUPPORT_H

#include <windows.h>

#include <string>

// A new empty folder under the temporary folder, without a final backslash.
inline std::wstring MakeScratchFolder(const wchar_t *name) {
  static unsigned serial;
  WCHAR temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + L"companion-" +
                        std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial) +
                        L"-" + name;
  CreateDirectoryW(folder.c_str(), 0);
  return folder;
}

inline void WriteFileBytes(const std::wstring &path, const std::string &bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  DWORD written = 0;
  WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, 0);
  CloseHandle(file);
}

inline bool Exists(const std::wstring &path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

#endif
