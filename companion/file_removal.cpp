#include "file_removal.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "crc32.h"
#include "links.h"

namespace {
constexpr DWORD kSharingViolation = 32;  // ERROR_SHARING_VIOLATION
// A scanner holds a file for a moment after it was read; a file still held then is in use.
constexpr int kAttempts = 10;
constexpr DWORD kAttemptPause = 100;
constexpr DWORD kPiece = 64 * 1024;
constexpr DWORD kFinalSize = kPathSize + 8;  // room for the \\?\ and UNC\ of a final path

enum Outcome { kGone, kRemoved, kKept, kFailed };

// Opens path itself, not what a link there points to.
HANDLE OpenItself(const wchar_t *path, DWORD access, DWORD share) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int i = 0; i < kAttempts; i++) {
    handle = CreateFileW(path, access, share, 0, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != kSharingViolation) break;
    Sleep(kAttemptPause);
  }
  return handle;
}

bool IsPlain(HANDLE handle, const BY_HANDLE_FILE_INFORMATION &info, bool folder) {
  return !IsLinkOpen(handle, info.dwFileAttributes) &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == !folder;
}

// Whether the open file has the listed size and CRC.
bool IsAsInstalled(HANDLE file, const BY_HANDLE_FILE_INFORMATION &info, const ListedFile &listed,
                   uint8_t *buffer) {
  if (((uint64_t)info.nFileSizeHigh << 32 | info.nFileSizeLow) != listed.size) return false;
  uint32_t crc = 0;
  uint64_t left = listed.size;
  while (left > 0) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, kPiece, &got, 0) || got == 0) return false;
    crc = Crc32Update(crc, buffer, got);
    left -= got < left ? got : left;
  }
  return crc == listed.crc;
}

// The path the system resolved a handle to (\\?\C:\...), every link and junction on the way
// followed: false when it does not say or the path is too long.
bool FinalPath(HANDLE handle, wchar_t *out) {
  DWORD n = GetFinalPathNameByHandleW(handle, out, kFinalSize, FILE_NAME_NORMALIZED);
  return n > 0 && n < kFinalSize;
}

Outcome RemoveFile(const wchar_t *path, const wchar_t *finalFolder, const ListedFile &listed,
                   uint8_t *buffer) {
  HANDLE file =
      OpenItself(path, DELETE | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                 FILE_SHARE_READ | FILE_SHARE_DELETE);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kGone : kFailed;
  }
  // Checked, read and deleted through one handle: what is deleted is the file that was checked.
  // The file must also be reached inside the folder: a link the attributes do not show (a
  // Unix symbolic link under Wine looks like a plain folder) still leads the final path out.
  BY_HANDLE_FILE_INFORMATION info;
  wchar_t final[kFinalSize];
  Outcome outcome = kKept;
  if (GetFileInformationByHandle(file, &info) && IsPlain(file, info, false) &&
      (!*finalFolder || (FinalPath(file, final) && IsInside(final, finalFolder))) &&
      IsAsInstalled(file, info, listed, buffer)) {
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
      // A read-only file cannot be deleted; the stub set the attribute as the package had it.
      // (Zero times leave the times as they are; NORMAL stands only alone.)
      FILE_BASIC_INFO basic = {};
      basic.FileAttributes = info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY;
      if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    outcome =
        SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)
            ? kRemoved
            : kFailed;
  }
  CloseHandle(file);
  return outcome;
}

// Opens every folder between folder and the listed name, in turn, and holds them open without
// leaving them to be deleted or renamed, so that none can be swapped for a junction while the
// file is removed. False when one is no plain folder (or is missing: then the file is gone).
bool HoldFolders(const wchar_t *folder, const wchar_t *name, HANDLE *held, unsigned *count,
                 bool *missing) {
  wchar_t path[kPathSize];
  wcscpy(path, folder);
  size_t at = wcslen(path);
  *count = 0;
  *missing = false;
  for (const wchar_t *p = name; (p = wcschr(p, L'\\')); p++) {
    size_t n = wcslen(folder) + 1 + (size_t)(p - name);
    wcscpy(path + at, L"\\");
    wcsncat(path, name, (size_t)(p - name));
    path[n] = 0;
    HANDLE handle = OpenItself(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
      return false;
    }
    held[(*count)++] = handle;
    if (!GetFileInformationByHandle(handle, &info) || !IsPlain(handle, info, true)) return false;
  }
  return true;
}

unsigned Depth(const wchar_t *name) {
  unsigned depth = 0;
  for (; *name; name++) depth += *name == L'\\';
  return depth;
}

void Note(GrowingText *names, const wchar_t *name) {
  names->Append(name);
  names->Append(L"\n");
}
}  // namespace

void RemoveListedFiles(const InstallList &list, const wchar_t *folder, RemovalReport *report) {
  uint8_t *buffer = (uint8_t *)malloc(kPiece);
  HANDLE held[kPathSize / 2];
  // The folder's own final path, which every file's must lie in; where the system names none,
  // the attributes alone decide.
  wchar_t finalFolder[kFinalSize] = L"";
  HANDLE handle = OpenItself(folder, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (handle != INVALID_HANDLE_VALUE) {
    if (!FinalPath(handle, finalFolder)) finalFolder[0] = 0;
    CloseHandle(handle);
  }
  for (unsigned i = 0; i < list.fileCount; i++) {
    const ListedFile &listed = list.files[i];
    wchar_t path[kPathSize];
    wcscpy(path, folder);
    unsigned count = 0;
    bool missing = false;
    Outcome outcome = kFailed;
    if (!buffer || !JoinPath(path, listed.name))
      outcome = kFailed;
    else if (!HoldFolders(folder, listed.name, held, &count, &missing))
      outcome = missing ? kGone : kKept;
    else
      outcome = RemoveFile(path, finalFolder, listed, buffer);
    while (count > 0) CloseHandle(held[--count]);
    report->removed += outcome == kRemoved;
    if (outcome == kKept) report->kept++, Note(&report->keptNames, listed.name);
    if (outcome == kFailed) report->failed++, Note(&report->failedNames, listed.name);
  }
  free(buffer);
}

void RemoveEmptyFolders(const InstallList &list, const wchar_t *folder) {
  // Every folder a listed name passes through, the deepest first: a folder is empty only once
  // the folders in it are gone.
  unsigned deepest = 0;
  for (unsigned i = 0; i < list.fileCount; i++) {
    unsigned depth = Depth(list.files[i].name);
    if (depth > deepest) deepest = depth;
  }
  for (unsigned depth = deepest; depth > 0; depth--) {
    wchar_t last[kPathSize] = L"";
    for (unsigned i = 0; i < list.fileCount; i++) {
      const wchar_t *name = list.files[i].name;
      if (Depth(name) < depth) continue;
      wchar_t path[kPathSize];
      wcscpy(path, folder);
      if (!JoinPath(path, name)) continue;
      // Cut the path after its folder of this depth.
      wchar_t *p = path + wcslen(folder) + 1;
      for (unsigned d = 0; d < depth; d++) p = wcschr(p, L'\\') + 1;
      p[-1] = 0;
      // The list is in the order of the names, so the files of one folder come together.
      if (SameName(path, last)) continue;
      wcscpy(last, path);
      // A junction is not removed either: it is no folder the package made.
      HANDLE handle = OpenItself(path, FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
      if (handle == INVALID_HANDLE_VALUE) continue;
      BY_HANDLE_FILE_INFORMATION info;
      bool plain = GetFileInformationByHandle(handle, &info) && IsPlain(handle, info, true);
      CloseHandle(handle);
      if (plain) RemoveDirectoryW(path);  // fails, as it should, while anything is left in it
    }
  }
}
