/*
 * Holds the path arithmetic and the growing message buffer; joined paths are bounded by kPathSize,
 * and heap text belongs to the caller, who frees it.
 */
#include "text.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

bool JoinPath(wchar_t *path, const wchar_t *name) {
  size_t n = wcslen(path);
  bool separator = n > 0 && path[n - 1] != L'\\';
  // The terminator needs a place too: C:\App and a.txt make 6 + 1 + 5 = 12 characters, 13 with it.
  if (n + separator + wcslen(name) >= kPathSize) return false;
  if (separator) path[n++] = L'\\';
  wcscpy(path + n, name);
  return true;
}

bool SameName(const wchar_t *a, const wchar_t *b) {
  return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

bool IsInside(const wchar_t *path, const wchar_t *folder) {
  size_t n = wcslen(folder);
  if (n == 0 || wcslen(path) <= n) return false;
  if (CompareStringOrdinal(path, (int)n, folder, (int)n, TRUE) != CSTR_EQUAL) return false;
  // A shared prefix is not enough: C:\App2 starts with C:\App, but has a 2 where the backslash
  // must be.
  return folder[n - 1] == L'\\' || path[n] == L'\\';
}

void StripBackslash(wchar_t *path) {
  size_t n = wcslen(path);
  if (n > 0 && path[n - 1] == L'\\' && !(n == 3 && path[1] == L':')) path[n - 1] = 0;
}

wchar_t *CopyOf(const wchar_t *text, size_t n) {
  wchar_t *copy = (wchar_t *)malloc((n + 1) * sizeof(wchar_t));
  if (!copy) return nullptr;
  memcpy(copy, text, n * sizeof(wchar_t));
  copy[n] = 0;
  return copy;
}

void GrowingText::Append(const wchar_t *more) {
  size_t n = wcslen(more);
  if (length + n + 1 > capacity) {
    size_t wanted = (length + n + 1) * 2;
    wchar_t *grown = (wchar_t *)realloc(text, wanted * sizeof(wchar_t));
    if (!grown) return;
    text = grown;
    capacity = wanted;
  }
  // Copies the terminator as well, which length leaves out, so the next append overwrites it.
  memcpy(text + length, more, (n + 1) * sizeof(wchar_t));
  length += n;
}

void GrowingText::Release() {
  free(text);
  text = nullptr;
  length = capacity = 0;
}
