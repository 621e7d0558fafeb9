#include "shortcuts.h"

#include <shlobj.h>
#include <shobjidl.h>
#include <wchar.h>

#include "handle_rename.h"
#include "install_folder.h"
#include "links.h"

namespace {
constexpr DWORD kLargestShortcut = 64 * 1024;  // a .lnk file of ours has about 1 KiB
constexpr DWORD kFinalSize = kPathSize + 8;    // room for the \\?\ and UNC\ of a final path
constexpr int kNameAttempts = 16;

// The .lnk file's path for the shortcut (its folder made with create); false when the folder is
// unknown or the path too long.
bool ShortcutPath(const Shortcut &shortcut, bool allUsers, bool create, wchar_t *path) {
  int id = shortcut.desktop ? (allUsers ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOPDIRECTORY)
                            : (allUsers ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS);
  if (SHGetFolderPathW(0, id | (create ? CSIDL_FLAG_CREATE : 0), 0, SHGFP_TYPE_CURRENT, path) !=
      S_OK)
    return false;
  size_t n = wcslen(path), name = wcslen(shortcut.name);
  if (n + 1 + name + 4 >= kPathSize) return false;
  JoinPath(path, shortcut.name);
  wcscat(path, L".lnk");
  return true;
}

IShellLinkW *NewShellLink(void) {
  IShellLinkW *link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, 0, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              (void **)&link)))
    return nullptr;
  return link;
}

// The link's stream: the bytes of a .lnk file, in memory.
IStream *SavedLink(IShellLinkW *link) {
  IStream *stream = nullptr;
  IPersistStream *persist = nullptr;
  bool saved = SUCCEEDED(CreateStreamOnHGlobal(0, TRUE, &stream)) &&
               SUCCEEDED(link->QueryInterface(IID_IPersistStream, (void **)&persist)) &&
               SUCCEEDED(persist->Save(stream, TRUE));
  if (persist) persist->Release();
  if (!saved && stream) stream->Release();
  return saved ? stream : nullptr;
}

// Writes stream as the file path: into a new file beside it first, which then takes the name
// through its own handle, so that whatever has the name (an older shortcut, a link or a hard link
// someone put there) is replaced as itself and never written through.
bool WriteReplacing(IStream *stream, const wchar_t *path) {
  HGLOBAL memory;
  LARGE_INTEGER start = {};
  ULARGE_INTEGER size;
  if (FAILED(stream->Seek(start, STREAM_SEEK_CUR, &size)) ||
      FAILED(GetHGlobalFromStream(stream, &memory)) || size.QuadPart > kLargestShortcut)
    return false;
  HANDLE file = INVALID_HANDLE_VALUE;
  wchar_t temporary[kPathSize];
  for (int i = 0; i < kNameAttempts && file == INVALID_HANDLE_VALUE; i++) {
    wchar_t name[24];
    wsprintfW(name, L"~sat%lx.tmp", (unsigned long)(GetCurrentProcessId() * 16 + i));
    wcscpy(temporary, path);
    *wcsrchr(temporary, L'\\') = 0;
    if (!JoinPath(temporary, name)) return false;
    file =
        CreateFileW(temporary, GENERIC_WRITE | DELETE, 0, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const void *bytes = GlobalLock(memory);
  bool written = bytes && WriteFile(file, bytes, size.LowPart, &put, 0) && put == size.LowPart &&
                 RenameThrough(file, path, true);
  GlobalUnlock(memory);
  FILE_DISPOSITION_INFO gone = {TRUE};
  if (!written) SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
  return CloseHandle(file) && written;
}

// The path the system resolved a handle to (\\?\C:\...), every link on the way followed.
bool FinalPath(HANDLE handle, wchar_t *out) {
  DWORD n = GetFinalPathNameByHandleW(handle, out, kFinalSize, FILE_NAME_NORMALIZED);
  return n > 0 && n < kFinalSize;
}

// Whether the open file at path is a plain file of path's own folder: no reparse point, and
// reached through no link (a Unix symbolic link under Wine looks like a plain file, but the path
// the system resolves it to leaves the folder).
bool IsFileItself(HANDLE file, const wchar_t *path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsLinkOpen(file, info.dwFileAttributes))
    return false;
  wchar_t folderPath[kPathSize], final[kFinalSize], finalFolder[kFinalSize];
  wcscpy(folderPath, path);
  *wcsrchr(folderPath, L'\\') = 0;
  HANDLE folder = CreateFileW(folderPath, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
  if (folder == INVALID_HANDLE_VALUE) return false;
  bool inside = FinalPath(folder, finalFolder) && FinalPath(file, final) &&
                IsInside(final, finalFolder) && !wcschr(final + wcslen(finalFolder) + 1, L'\\');
  CloseHandle(folder);
  return inside;
}

// Whether the open .lnk file leads into folder: its target as stored (SLGP_RAWPATH, not
// resolved or searched for), read through the handle.
bool LeadsInto(HANDLE file, const wchar_t *folder) {
  LARGE_INTEGER size;
  HGLOBAL memory = 0;
  void *bytes = nullptr;
  DWORD got = 0;
  if (!GetFileSizeEx(file, &size) || size.QuadPart > kLargestShortcut ||
      !(memory = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)size.QuadPart + 1)) ||
      !(bytes = GlobalLock(memory)) || !ReadFile(file, bytes, size.LowPart, &got, 0) ||
      got != size.LowPart) {
    if (bytes) GlobalUnlock(memory);
    if (memory) GlobalFree(memory);
    return false;
  }
  GlobalUnlock(memory);
  IStream *stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    GlobalFree(memory);
    return false;
  }
  IShellLinkW *link = NewShellLink();
  IPersistStream *persist = nullptr;
  wchar_t target[kPathSize];
  bool ours = link && SUCCEEDED(link->QueryInterface(IID_IPersistStream, (void **)&persist)) &&
              SUCCEEDED(persist->Load(stream)) &&
              link->GetPath(target, kPathSize, 0, SLGP_RAWPATH) == S_OK &&
              LiesInside(target, folder);
  if (persist) persist->Release();
  if (link) link->Release();
  stream->Release();
  return ours;
}
}  // namespace

bool CreateShortcut(const Shortcut &shortcut, const wchar_t *folder, bool allUsers) {
  wchar_t path[kPathSize], target[kPathSize], directory[kPathSize];
  wcscpy(target, folder);
  if (!ShortcutPath(shortcut, allUsers, true, path) || !JoinPath(target, shortcut.target))
    return false;
  // The program starts in its own folder, as when it is started from Explorer.
  wcscpy(directory, target);
  *wcsrchr(directory, L'\\') = 0;
  IShellLinkW *link = NewShellLink();
  if (!link) return false;
  IStream *stream = nullptr;
  bool made = SUCCEEDED(link->SetPath(target)) && SUCCEEDED(link->SetWorkingDirectory(directory)) &&
              SUCCEEDED(link->SetArguments(shortcut.arguments)) && (stream = SavedLink(link)) &&
              WriteReplacing(stream, path);
  if (stream) stream->Release();
  link->Release();
  return made;
}

bool RemoveShortcut(const Shortcut &shortcut, const wchar_t *folder, bool allUsers) {
  wchar_t path[kPathSize];
  if (!ShortcutPath(shortcut, allUsers, false, path)) return true;
  // Opened as itself, checked, read and deleted through this one handle: what is deleted is the
  // shortcut that was checked, never what a link at its place leads to.
  HANDLE file = CreateFileW(path, DELETE | FILE_READ_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                            0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, 0);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_SHARING_VIOLATION;
  FILE_DISPOSITION_INFO gone = {TRUE};
  bool ours = IsFileItself(file, path) && LeadsInto(file, folder);
  bool removed = ours && SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
  CloseHandle(file);
  return !ours || removed;
}
