// The process entry of satchel-uninstall.exe, in place of the C runtime's start-up code (msvcrt
// initialises itself when it is loaded), and the choice of what to do from the command line:
//   satchel-uninstall.exe [/A text] /register   run by the stub as the package's follow-up
//   satchel-uninstall.exe                       remove, asking once (Apps' UninstallString)
//   satchel-uninstall.exe /S                    remove silently (QuietUninstallString)
//   satchel-uninstall.exe [/S] /elevated        the removal run again with administrator rights
//   <copy> /finish <process> <file> "<image>"  the copy that removes the companion's own file
#include <windows.h>
#include <wchar.h>

#include "dll_search.h"
#include "exit_codes.h"
#include "registration.h"
#include "removal.h"
#include "self_removal.h"

namespace {
const wchar_t kRegisterSwitch[] = L"/register";
const wchar_t kElevatedSwitch[] = L"/elevated";

// The command line after the program's own name (quoted or up to the first blank).
wchar_t *Arguments(void) {
  wchar_t *p = GetCommandLineW();
  if (*p == L'"') {
    p++;
    while (*p && *p != L'"') p++;
    if (*p) p++;
  } else {
    while (*p > L' ') p++;
  }
  while (*p == L' ' || *p == L'\t') p++;
  return p;
}

// Trailing blanks off, in place.
void TrimEnd(wchar_t *text) {
  size_t n = wcslen(text);
  while (n > 0 && (text[n - 1] == L' ' || text[n - 1] == L'\t')) text[--n] = 0;
}

DWORD Run(void) {
  wchar_t *arguments = Arguments();
  TrimEnd(arguments);
  size_t n = wcslen(arguments), k = wcslen(kRegisterSwitch);
  if (!wcsncmp(arguments, kFinishSwitch, wcslen(kFinishSwitch)))
    return FinishSelfRemoval(arguments + wcslen(kFinishSwitch));
  // The stub puts the text of its /A switch before the arguments the package gives, so the
  // switch is the last word and everything before it is that text.
  if (n >= k && !wcscmp(arguments + n - k, kRegisterSwitch) &&
      (n == k || arguments[n - k - 1] == L' ')) {
    arguments[n - k] = 0;
    TrimEnd(arguments);
    return RegisterInstall(arguments);
  }
  // /elevated comes last, from the removal's own run with administrator rights.
  const size_t e = wcslen(kElevatedSwitch);
  const bool elevatedRun = n >= e && !_wcsicmp(arguments + n - e, kElevatedSwitch) &&
                           (n == e || arguments[n - e - 1] == L' ');
  if (elevatedRun) {
    arguments[n - e] = 0;
    TrimEnd(arguments);
  }
  if (!*arguments) return RemoveInstall(false, elevatedRun);
  if (!_wcsicmp(arguments, L"/S")) return RemoveInstall(true, elevatedRun);
  MessageBoxW(0,
              L"satchel-uninstall.exe removes the program it was installed with.\n\n"
              L"satchel-uninstall.exe      asks, then removes it\n"
              L"satchel-uninstall.exe /S  removes it without asking",
              L"Uninstall", MB_OK | MB_ICONINFORMATION);
  return kExitBadSwitch;
}
}  // namespace

extern "C" void __cdecl CompanionEntry(void) {
  // The copy in TEMP runs from a folder where anyone's files may lie: every library the shell
  // and COM load later comes from the system folder only.
  LimitDllSearchToSystem();
  ExitProcess(Run());
}
