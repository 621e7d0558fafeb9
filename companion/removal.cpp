#include "removal.h"

#include <objbase.h>
#include <stdlib.h>
#include <wchar.h>

#include "exit_codes.h"
#include "file_removal.h"
#include "install_folder.h"
#include "install_list.h"
#include "self_removal.h"
#include "shell_start.h"
#include "shortcuts.h"
#include "uninstall_entry.h"

namespace {
const wchar_t kCaption[] = L"Uninstall";
// A message names at most this many files, then how many more there are.
constexpr unsigned kNamesShown = 12;

void Show(bool silent, const wchar_t *caption, UINT icon, const wchar_t *text) {
  if (!silent) MessageBoxW(0, text, caption, MB_OK | icon | MB_SETFOREGROUND);
}

// text followed by the first kNamesShown lines of names.
void AppendNames(GrowingText *text, const GrowingText &names, unsigned count) {
  const wchar_t *p = names.text;
  for (unsigned i = 0; p && *p && i < kNamesShown; i++) {
    const wchar_t *end = wcschr(p, L'\n');
    wchar_t *line = CopyOf(p, (size_t)(end - p));
    text->Append(L"\n    ");
    if (line) text->Append(line);
    free(line);
    p = end + 1;
  }
  if (count > kNamesShown) {
    wchar_t more[40];
    wsprintfW(more, L"\n    ... and %u more", count - kNamesShown);
    text->Append(more);
  }
}

// The same removal with administrator rights, for a program installed for all users: Windows
// shows its elevation prompt. Returns the elevated run's exit code.
DWORD RunElevated(const wchar_t *image, bool silent) {
  // The switch after /S tells the elevated run not to ask for elevation again, should Windows
  // have given it none after all.
  HANDLE process = 0;
  DWORD code = kExitCancelled;  // the prompt declined
  if (ShellStart(L"runas", SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC, image,
                 silent ? L"/S /elevated" : L"/elevated", 0, SW_SHOWNORMAL, &process) &&
      process) {
    WaitForSingleObject(process, INFINITE);
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
  }
  return code;
}

// Shortcuts, entry and list: what makes the program count as installed, removed once its files
// are. A shortcut of ours that stays keeps the entry and the list too, and is named in report.
bool RemoveRegistration(const InstallList &list, const wchar_t *folder, bool allUsers,
                        RemovalReport *report) {
  HRESULT com = CoInitializeEx(0, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  for (unsigned i = 0; i < list.shortcutCount; i++)
    if (!RemoveShortcut(list.shortcuts[i], folder, allUsers)) {
      report->failed++;
      report->failedNames.Append(list.shortcuts[i].name);
      report->failedNames.Append(L".lnk\n");
    }
  if (SUCCEEDED(com)) CoUninitialize();
  if (report->failed > 0) return false;
  bool whole = true;
  const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  for (HKEY root : roots)
    if (EntryNamesFolder(root, list.id, folder)) whole &= DeleteUninstallEntry(root, list.id);
  wchar_t path[kPathSize];
  wcscpy(path, folder);
  if (JoinPath(path, kListName) && !DeleteFileW(path)) whole = false;
  return whole;
}
}  // namespace

DWORD RemoveInstall(bool silent, bool elevatedRun) {
  wchar_t image[kPathSize], folder[kPathSize] = L"", text[2 * kPathSize + 200];
  if (!OwnPaths(image, folder) || !IsRemovableFolder(folder)) {
    wsprintfW(text,
              L"This uninstall program runs from \"%s\", which is no program's own folder. "
              L"Nothing was removed.",
              folder);
    Show(silent, kCaption, MB_ICONSTOP, text);
    return kExitRefused;
  }
  InstallList list;
  if (ReadInstallList(folder, &list) != kListRead) {
    wsprintfW(text,
              L"The list of installed files, %s in \"%s\", is missing or damaged. Nothing was "
              L"removed.",
              kListName, folder);
    Show(silent, kCaption, MB_ICONSTOP, text);
    ReleaseInstallList(&list);
    return kExitRefused;
  }
  const bool allUsers =
      EntryNamesFolder(HKEY_LOCAL_MACHINE, list.id, folder) ||
      (!EntryNamesFolder(HKEY_CURRENT_USER, list.id, folder) && IsForAllUsers(folder));
  if (allUsers && !IsElevated() && !elevatedRun) {
    ReleaseInstallList(&list);
    return RunElevated(image, silent);
  }
  wsprintfW(text,
            L"Remove %.200s and its files from \"%s\"?\n\nFiles you have changed since they were "
            L"installed are kept.",
            list.name, folder);
  if (!silent &&
      MessageBoxW(0, text, list.name, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) != IDYES) {
    ReleaseInstallList(&list);
    return kExitCancelled;
  }

  RemovalReport report;
  RemoveListedFiles(list, folder, &report);
  RemoveEmptyFolders(list, folder);
  GrowingText message;
  DWORD code = kExitRemoved;
  if (report.failed > 0 || !RemoveRegistration(list, folder, allUsers, &report)) {
    // The entry and the list stay, so that the removal can be run again once the files are
    // free; what is gone already is passed over then.
    message.Append(list.name);
    message.Append(
        L" could not be removed completely. These files are in use or cannot be "
        L"deleted:");
    AppendNames(&message, report.failedNames, report.failed);
    message.Append(L"\n\nClose the program and run the uninstall again.");
    code = kExitIncomplete;
  } else {
    message.Append(list.name);
    message.Append(L" was removed.");
    if (report.kept > 0) {
      message.Append(L"\n\nThese files were changed after they were installed, and were kept in ");
      message.Append(folder);
      message.Append(L":");
      AppendNames(&message, report.keptNames, report.kept);
    }
  }
  Show(silent, list.name, code ? MB_ICONWARNING : MB_ICONINFORMATION,
       message.text ? message.text : L"");
  // Only once the message is closed: the copy waits for this process to end, for a minute at
  // most, and the person may read the message for longer.
  if (code == kExitRemoved) HandOverSelfRemoval(image);
  message.Release();
  report.keptNames.Release();
  report.failedNames.Release();
  ReleaseInstallList(&list);
  return code;
}
