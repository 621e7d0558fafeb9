#include "registration.h"

#include <objbase.h>

#include "exit_codes.h"
#include "follow_up.h"
#include "install_folder.h"
#include "install_list.h"
#include "shortcuts.h"
#include "uninstall_entry.h"

namespace {
// The size Windows shows, in KiB: the listed files, the companion and its list.
uint32_t InstalledSizeKiB(const InstallList &list, const wchar_t *folder, const wchar_t *image) {
  uint64_t bytes = 0;
  for (unsigned i = 0; i < list.fileCount; i++) bytes += list.files[i].size;
  wchar_t listPath[kPathSize];
  wcscpy(listPath, folder);
  WIN32_FILE_ATTRIBUTE_DATA data;
  const wchar_t *paths[] = {image, JoinPath(listPath, kListName) ? listPath : 0};
  for (const wchar_t *path : paths)
    if (path && GetFileAttributesExW(path, GetFileExInfoStandard, &data))
      bytes += data.nFileSizeLow;
  uint64_t kib = (bytes + 1023) / 1024;
  return kib > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)kib;
}
}  // namespace

DWORD RegisterInstall(const wchar_t *extra) {
  // Nothing here asks or shows anything: the stub may run silently, and the companion cannot
  // tell. What fails shows in the exit code.
  wchar_t image[kPathSize], folder[kPathSize];
  InstallList list;
  if (!OwnPaths(image, folder) || ReadInstallList(folder, &list) != kListRead) {
    ReleaseInstallList(&list);
    return kExitNotRegistered;
  }
  bool registered = false;
  if (IsRemovableFolder(folder)) {
    const bool allUsers = IsForAllUsers(folder);
    registered = WriteUninstallEntry(allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, list,
                                     folder, image, InstalledSizeKiB(list, folder, image));
    HRESULT com = CoInitializeEx(0, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    for (unsigned i = 0; i < list.shortcutCount; i++)
      registered &= CreateShortcut(list.shortcuts[i], folder, allUsers);
    if (SUCCEEDED(com)) CoUninitialize();
  }
  DWORD code = registered ? 0 : kExitNotRegistered;
  if (list.run && *list.run) code = RunAuthorCommand(list, folder, extra);
  ReleaseInstallList(&list);
  return code;
}
