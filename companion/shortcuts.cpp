#include "shortcuts.h"

#include <shlobj.h>
#include <shobjidl.h>
#include <wchar.h>

#include "install_folder.h"
#include "links.h"

namespace {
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

bool IsPlainFile(const wchar_t *path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !IsLinkAt(path, attributes);
}
}  // namespace

bool CreateShortcut(const Shortcut &shortcut, const wchar_t *folder, bool allUsers) {
  wchar_t path[kPathSize], target[kPathSize], directory[kPathSize];
  wcscpy(target, folder);
  if (!ShortcutPath(shortcut, allUsers, true, path) || !JoinPath(target, shortcut.target))
    return false;
  // A folder or a link where the shortcut goes is someone else's: it is not written through.
  if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES && !IsPlainFile(path)) return false;
  // The program starts in its own folder, as when it is started from Explorer.
  wcscpy(directory, target);
  *wcsrchr(directory, L'\\') = 0;
  IShellLinkW *link = NewShellLink();
  if (!link) return false;
  IPersistFile *file = nullptr;
  bool made = SUCCEEDED(link->SetPath(target)) && SUCCEEDED(link->SetWorkingDirectory(directory)) &&
              SUCCEEDED(link->SetArguments(shortcut.arguments)) &&
              SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file)) &&
              SUCCEEDED(file->Save(path, TRUE));
  if (file) file->Release();
  link->Release();
  return made;
}

bool RemoveShortcut(const Shortcut &shortcut, const wchar_t *folder, bool allUsers) {
  wchar_t path[kPathSize], target[kPathSize];
  if (!ShortcutPath(shortcut, allUsers, false, path) || !IsPlainFile(path)) return true;
  IShellLinkW *link = NewShellLink();
  if (!link) return false;
  IPersistFile *file = nullptr;
  // SLGP_RAWPATH: the target as stored, not resolved or searched for.
  bool ours = SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file)) &&
              SUCCEEDED(file->Load(path, STGM_READ)) &&
              link->GetPath(target, kPathSize, 0, SLGP_RAWPATH) == S_OK &&
              LiesInside(target, folder);
  if (file) file->Release();
  link->Release();
  return !ours || DeleteFileW(path);
}
