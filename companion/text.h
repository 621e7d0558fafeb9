// Wide text and path helpers of the uninstall companion. It works in UTF-16 throughout, so that
// an install folder named outside the ANSI code page (a user profile in Cyrillic on a Western
// system) is handled by its real name.
#ifndef SATCHEL_COMPANION_TEXT_H
#define SATCHEL_COMPANION_TEXT_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

// Characters of a path, terminator included. The stub writes no path longer than 259
// characters, so no file it installed needs more.
constexpr size_t kPathSize = MAX_PATH;

// path + "\" + name into path (kPathSize characters); false, with path unchanged, when the
// result would not fit.
bool JoinPath(wchar_t *path, const wchar_t *name);

// Equal as the file system compares names: ordinal, case-insensitive.
bool SameName(const wchar_t *a, const wchar_t *b);

// Whether path lies inside folder: it starts with folder and a backslash, compared as names.
bool IsInside(const wchar_t *path, const wchar_t *folder);

// Drops a final backslash, but not the one of a drive root ("C:\").
void StripBackslash(wchar_t *path);

// A heap copy of the first n characters of text, terminated; 0 when memory runs out.
wchar_t *CopyOf(const wchar_t *text, size_t n);

// A text that grows as it is appended to, for messages; a failed allocation keeps what it had.
struct GrowingText {
  wchar_t *text = nullptr;
  size_t length = 0, capacity = 0;
  void Append(const wchar_t *more);
  void Release();
};

#endif
