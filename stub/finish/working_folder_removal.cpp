// Removes the working folder at the end of the run; during a shutdown or log-off, what cannot be
// removed now is deleted when the system next starts.
#include <windows.h>
#include <string.h>

#include "base/inside_folder.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "extract/extract.h"
#include "finish.h"

namespace {
#define ALL_ENTRIES "*.*"
#define RENAME_FILE "wininit.ini"  // Windows 9x: pending renames, processed at the next start
#define RENAME_SECTION "rename"
#define DELETE_KEY "NUL"  // renamed to the null device: deleted
constexpr uint32_t kSectionSize = 32000;

bool IsDotEntry(const char *name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool Joined(char *out, const char *folder, const char *name, const char *suffix) {
  size_t a = strlen(folder), b = strlen(name), c = strlen(suffix);
  if (a + b + c >= kPathSize) return false;
  memcpy(out, folder, a);
  memcpy(out + a, name, b);
  memcpy(out + a + b, suffix, c + 1);
  return true;
}

// During a shutdown what is still held is deleted at the next start; an entry that leads out of
// the folder never is: the start-up deletion would follow it too. An impatient pass leaves what
// is held to the pass after it.
void DeleteOrSchedule(const char *path, const WCHAR *inside, bool patient) {
  if (!DeleteInside(path, inside, patient) && patient && runState.shuttingDown &&
      GetLastError() != kErrorOutsideFolder)
    DeleteAtNextStart(path);
}

// Removes folder (ending with a backslash) with all it holds that lies inside `inside`.
void RemoveInside(const char *folder, const WCHAR *inside, bool patient) {
  char self[kPathSize];
  lstrcpynA(self, folder, sizeof self);
  StripBackslash(self);
  // TEMP is open to every program the user runs, so any entry here, the folder itself included,
  // may have been made a junction or a symbolic link during the run. A link is removed as itself
  // and never listed: listing it would delete the files of the folder it names. The attributes
  // are read again here, just before the listing, rather than trusted from the parent's listing.
  // A link that shows no attribute (a Unix file link under Wine) is known by where the system
  // resolves it: outside, it is left, and the folder with it.
  DWORD own = GetFileAttributesA(self);
  if (own == INVALID_FILE_ATTRIBUTES) return;
  char pattern[kPathSize];
  if (!(own & FILE_ATTRIBUTE_REPARSE_POINT) && Joined(pattern, folder, ALL_ENTRIES, "")) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        char path[kPathSize];
        // Only "." and ".." are passed over: a folder such as ".config" from the package goes too.
        if (IsDotEntry(found.cFileName)) continue;
        bool isFolder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (!Joined(path, folder, found.cFileName, isFolder ? "\\" : "")) continue;
        if (isFolder)
          RemoveInside(path, inside, patient);
        else
          DeleteOrSchedule(path, inside, patient);
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
  }
  DeleteOrSchedule(self, inside, patient);  // an empty folder goes; one that kept anything stays
}
}  // namespace

bool HasWorkingFolderMarker(const char *path) {
  const char *marker = WORKING_FOLDER_MARKER;
  for (const char *p = strchr(path, marker[0]); p; p = strchr(p + 1, marker[0]))
    if (p[1] == marker[1] && p[1] && p[2] == marker[2]) return true;
  return false;
}

void DeleteAtNextStart(const char *path) {
  if (MoveFileExA(path, 0, MOVEFILE_DELAY_UNTIL_REBOOT)) return;
  // The Windows 9x family refuses the delayed delete; its start-up reads WININIT.INI instead,
  // which takes only short names.
  char shortPath[kPathSize];
  DWORD n = GetShortPathNameA(path, shortPath, sizeof shortPath);
  if (n == 0 || n >= sizeof shortPath) return;  // without a short name it cannot be scheduled
  char *section = (char *)MemAlloc(kSectionSize);
  if (!section) return;
  DWORD used = GetPrivateProfileSectionA(RENAME_SECTION, section, kSectionSize - 1, RENAME_FILE);
  if (used == 0) {
    WritePrivateProfileStringA(RENAME_SECTION, DELETE_KEY, shortPath, RENAME_FILE);
  } else {
    // The whole section is written back, so the earlier entries with the same key all stay.
    size_t entry = sizeof DELETE_KEY + strlen(shortPath) + 1;  // "NUL=" path, its zero
    if (used + entry + 1 <= kSectionSize) {
      char *end = section + used;
      strcpy(end, DELETE_KEY "=");
      strcat(end, shortPath);
      end[entry] = 0;  // the empty entry that ends the list
      WritePrivateProfileSectionA(RENAME_SECTION, section, RENAME_FILE);
    }
  }
  MemFree(section);
}

int32_t RemoveWorkingFolder(const char *folder, RemovalMode mode) {
  if (!folder || !HasWorkingFolderMarker(folder)) return 0;
  WCHAR inside[kFinalPathSize];
  FinalFolderPath(folder, inside);
  char hold[kPathSize];
  // A live run holds its file without delete sharing; one that cannot be deleted (missing too:
  // the folder may be one that a run is making right now) keeps the folder.
  if (mode == kRemoveUnheldFolder &&
      !(Joined(hold, folder, WORKING_FOLDER_HOLD, "") && DeleteInside(hold, inside, false)))
    return 0;
  RemoveInside(folder, inside, mode != kRemoveAllNotHeld);
  return 0;
}

INT_PTR CALLBACK ShutdownWatcherProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  static CleanUpProc cleanUp;  // there is one watcher at a time
  if (message == WM_INITDIALOG) cleanUp = (CleanUpProc)lParam;
  // The query only asks: another program may still refuse it, or the person cancel the
  // shutdown, and the run, its follow-up program and its files must then go on as they were.
  // The session really ends only when WM_ENDSESSION comes with TRUE.
  if (message == WM_ENDSESSION && wParam) {
    runState.shuttingDown = 1;
    cleanUp();
  }
  // 0 always: the system's default answer lets the shutdown or log-off go on.
  return 0;
}
