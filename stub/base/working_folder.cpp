#include "working_folder.h"

#include <windows.h>
#include <string.h>

#include "primitives.h"
#include "run_state.h"

namespace {
// The run's hold on its working folder: a file opened without delete sharing, so that a later
// run's sweep (RemoveStaleWorkingFolders) can tell a live run's folder from one left by a run
// that was killed, whose file it can delete. None is 0, so that the handle costs no initialised
// data.
HANDLE hold;

void ReplaceChar(char *text, char find, char replacement) {
  for (; *text; text++)
    if (*text == find) *text = replacement;
}
}  // namespace

// The working folder takes the name GetTempFileNameA would give a temporary file, with the dot
// of the name's own extension made a tilde (never a dot of the TEMP path: a user named
// john.smith keeps one profile folder). The folder is made new, never taken: a folder of that
// name may be another run's, whose files our clean-up would delete, so the next number is tried.
bool MakeWorkingFolder(void) {
  char *folder = runState.workingFolder;
  if (folder[0]) return true;
  // GetTempFileNameA needs the folder to leave room for the 14 characters of its name, and the
  // hold file's name must fit after it.
  const char *temp = folderVariables.tempFolder;
  if (!temp || !temp[0] || strlen(temp) > kPathSize - 32) return false;
  UINT unique = GetTickCount();
  for (UINT tries = 0; tries < 0x10000; tries++, unique++) {
    if (!(unique & 0xFFFF)) unique++;  // 0 would make GetTempFileNameA create a file
    if (!GetTempFileNameA(temp, WORKING_FOLDER_PREFIX, unique & 0xFFFF, folder)) break;
    char *name = strrchr(folder, '\\');
    ReplaceChar(name ? name : folder, '.', '~');
    if (CreateDirectoryA(folder, 0)) {
      strcat(folder, WORKING_FOLDER_SUFFIX);
      char path[kPathSize];
      lstrcpyA(path, folder);
      strcat(path, WORKING_FOLDER_HOLD);
      HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, 0, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, 0);
      if (file != INVALID_HANDLE_VALUE) {
        hold = file;
        return true;
      }
      StripBackslash(folder);
      RemoveDirectoryA(folder);
      break;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  folder[0] = 0;
  return false;
}

void ReleaseWorkingFolder(void) {
  if (hold) CloseHandle(hold);
  hold = 0;
}
