#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include "folder_text.h"
#include "package_names.h"
#include "base/primitives.h"
#include "base/run_state.h"

namespace {
// Appended to a drive root before its attributes are asked: "C:\." is the root itself, and the
// query fails for a drive that is not there or has no medium.
const char kRootSuffix[] = ".";

}  // namespace

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void TrimLeadingSpace(char *text) {
  char *first = text;
  while (IsBlank(*first)) first++;
  if (first != text && *first) memmove(text, first, strlen(first) + 1);
}

void TrimTrailingSpace(char *text) {
  size_t n = strlen(text);
  while (n > 0 && IsBlank(text[n - 1])) n--;
  text[n] = 0;
}

bool FolderFits(const char *folder) {
  // Every file's path must fit as the expansion builds it, the folder with its backslash, the
  // file's name and the terminator, or that file would fail after the others were written.
  size_t length = strlen(folder);
  if (folder[length - 1] != '\\') length++;
  return length + LongestTargetName() + 1 < kPathSize;
}

bool IsFullPath(const char *text) {
  if (text[0] == '\\') return text[1] == '\\';
  return text[0] && text[1] == ':' && (text[2] == 0 || text[2] == '\\');
}

int CheckFolderText(const char *text) {
  char work[kPathSize];
  lstrcpynA(work, text, kPathSize);
  TrimLeadingSpace(work);
  TrimTrailingSpace(work);
  size_t n = strlen(work);
  bool drive = (n == 2 || n == 3) && work[1] == ':';
  if (drive) {
    AddBackslash(work);
    strcat(work, kRootSuffix);
  }
  // The attributes are not looked at: an existing file counts as there, like a folder.
  bool there = GetFileAttributesA(work) != INVALID_FILE_ATTRIBUTES;
  if (drive) return there ? kDriveThere : kDriveMissing;
  return there ? kPathThere : kFolderMissing;
}

int BrowseForFolder(HWND page, int control) {
  // The shell's browser is a COM object: start-up put the thread in a single-threaded apartment.
  BROWSEINFOA info;
  memset(&info, 0, sizeof info);
  info.hwndOwner = page;
  info.pszDisplayName = runState.scratchText;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  if (!item) return 0;
  SHGetPathFromIDListA(item, runState.scratchText);
  CoTaskMemFree(item);
  SetDlgItemTextA(page, control, runState.scratchText);
  return 1;
}
