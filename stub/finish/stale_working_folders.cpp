// The working folders that earlier runs left in TEMP when they ended without their clean-up
// (killed, a power cut): each run holds a file in its folder open without delete sharing, so a
// folder whose hold file can be deleted belongs to no live run and goes.
#include <windows.h>
#include <string.h>

#include "base/primitives.h"
#include "base/run_state.h"
#include "extract/extract.h"
#include "finish.h"

void RemoveStaleWorkingFolders(void) {
  const char *temp = folderVariables.tempFolder;
  char path[kPathSize];
  if (!temp || strlen(temp) > kPathSize - 32) return;
  lstrcpyA(path, temp);
  AddBackslash(path);
  char *name = path + strlen(path);
  strcpy(name, WORKING_FOLDER_PATTERN);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // A link named like a working folder is no run's folder; the removal would take it away as
    // itself, but nothing here is ours to judge.
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            FILE_ATTRIBUTE_DIRECTORY ||
        strlen(found.cFileName) > 16)
      continue;
    strcpy(name, found.cFileName);
    strcat(name, WORKING_FOLDER_SUFFIX);
    RemoveWorkingFolder(path, kRemoveUnheldFolder);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}
