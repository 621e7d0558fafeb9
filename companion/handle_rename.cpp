/*
 * Packs the new path into one heap block behind a rename request's header and applies it to the
 * open handle.
 */
#include "handle_rename.h"

#include <stdlib.h>
#include <wchar.h>

bool RenameThrough(HANDLE handle, const wchar_t *to, bool replace) {
  DWORD n = (DWORD)wcslen(to);
  // The struct's own one-character FileName leaves room for the terminator wcscpy writes;
  // FileNameLength counts bytes without it.
  DWORD size = sizeof(FILE_RENAME_INFO) + n * sizeof(wchar_t);
  FILE_RENAME_INFO *info = (FILE_RENAME_INFO *)calloc(1, size);
  if (!info) return false;
  info->ReplaceIfExists = replace;
  info->FileNameLength = n * sizeof(wchar_t);
  wcscpy(info->FileName, to);
  bool renamed = SetFileInformationByHandle(handle, FileRenameInfo, info, size);
  free(info);
  return renamed;
}
