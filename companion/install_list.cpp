#include "install_list.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "links.h"

const wchar_t kCompanionName[] = L"satchel-uninstall.exe";
const wchar_t kListName[] = L"satchel-uninstall.lst";

namespace {
const wchar_t kSignature[] = L"satchel-uninstall 1";
// Far more than any package's list; a larger file is no list of ours.
constexpr DWORD kMaxListSize = 64u << 20;

// Splits line at its tabs into at most n fields; the last one keeps any further tabs. Returns
// the count.
unsigned Fields(wchar_t *line, wchar_t **fields, unsigned n) {
  unsigned count = 0;
  fields[count++] = line;
  for (wchar_t *p = line; *p && count < n; p++)
    if (*p == L'\t') {
      *p = 0;
      fields[count++] = p + 1;
    }
  return count;
}

bool ParseNumber(const wchar_t *text, unsigned base, uint64_t limit, uint64_t *value) {
  if (!*text) return false;
  uint64_t v = 0;
  for (const wchar_t *p = text; *p; p++) {
    unsigned digit = (*p >= L'0' && *p <= L'9')   ? (unsigned)(*p - L'0')
                     : (*p >= L'A' && *p <= L'F') ? (unsigned)(*p - L'A' + 10)
                     : (*p >= L'a' && *p <= L'f') ? (unsigned)(*p - L'a' + 10)
                                                  : 99u;
    if (digit >= base || v > (limit - digit) / base) return false;
    v = v * base + digit;
  }
  *value = v;
  return true;
}

bool IsSafeKeyName(const wchar_t *id) {
  size_t n = wcslen(id);
  if (n == 0 || n > 200) return false;
  for (const wchar_t *p = id; *p; p++)
    if (*p < 32 || *p == L'\\') return false;
  return true;
}

bool ParseLine(wchar_t *line, InstallList *list) {
  wchar_t *f[4];
  unsigned n = Fields(line, f, 4);
  const wchar_t *key = f[0];
  if (!wcscmp(key, L"file")) {
    // The name is the last field and holds no tab, which IsSafeRelativeName refuses.
    uint64_t size, crc;
    if (n != 4 || !ParseNumber(f[1], 10, ~0ull, &size) || wcslen(f[2]) != 8 ||
        !ParseNumber(f[2], 16, 0xFFFFFFFFu, &crc) || !IsSafeRelativeName(f[3]))
      return false;
    list->files[list->fileCount++] = ListedFile{f[3], size, (uint32_t)crc};
    return true;
  }
  bool desktop = !wcscmp(key, L"desktop");
  if (desktop || !wcscmp(key, L"start-menu")) {
    if (n != 4 || !IsSafeRelativeName(f[1]) || wcschr(f[1], L'\\') || !IsSafeRelativeName(f[2]))
      return false;
    list->shortcuts[list->shortcutCount++] = Shortcut{desktop, f[1], f[2], f[3]};
    return true;
  }
  if (n != 2) return true;  // a key of a later satchel
  struct {
    const wchar_t *key;
    const wchar_t **field;
  } const texts[] = {{L"id", &list->id},
                     {L"name", &list->name},
                     {L"version", &list->version},
                     {L"publisher", &list->publisher},
                     {L"icon", &list->icon},
                     {L"run", &list->run},
                     {L"arguments", &list->arguments}};
  for (const auto &text : texts)
    if (!wcscmp(key, text.key)) *text.field = f[1];
  return true;
}
}  // namespace

bool IsSafeRelativeName(const wchar_t *name) {
  if (!*name || wcslen(name) >= kPathSize) return false;
  const wchar_t *part = name;
  for (const wchar_t *p = name;; p++) {
    if (*p == L'\\' || *p == 0) {
      size_t n = (size_t)(p - part);
      if (n == 0 || (n == 1 && part[0] == L'.') || (n == 2 && part[0] == L'.' && part[1] == L'.'))
        return false;
      if (part[n - 1] == L'.' || part[n - 1] == L' ') return false;
      if (*p == 0) return true;
      part = p + 1;
      continue;
    }
    if (*p < 32 || wcschr(L"/:*?\"<>|", *p)) return false;
  }
}

ListResult ReadInstallList(const wchar_t *folder, InstallList *list) {
  memset(list, 0, sizeof *list);
  wchar_t path[kPathSize];
  wcscpy(path, folder);
  if (!JoinPath(path, kListName)) return kListMissing;
  // The list itself must be a plain file: a link there could point the removal anywhere.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, 0);
  if (file == INVALID_HANDLE_VALUE) return kListMissing;
  BY_HANDLE_FILE_INFORMATION info;
  DWORD size = 0, got = 0;
  char *bytes = nullptr;
  bool read = GetFileInformationByHandle(file, &info) &&
              !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
              !IsLinkOpen(file, info.dwFileAttributes) && info.nFileSizeHigh == 0 &&
              (size = info.nFileSizeLow) < kMaxListSize && (bytes = (char *)malloc(size + 1)) &&
              ReadFile(file, bytes, size, &got, 0) && got == size;
  CloseHandle(file);
  if (!read) {
    free(bytes);
    return kListDamaged;
  }
  // The stub made the files through the ANSI functions, so the system's ANSI code page gives
  // back the names it made.
  int characters = size ? MultiByteToWideChar(CP_ACP, 0, bytes, (int)size, 0, 0) : 0;
  list->text = (wchar_t *)malloc((characters + 1) * sizeof(wchar_t));
  if (list->text) MultiByteToWideChar(CP_ACP, 0, bytes, (int)size, list->text, characters);
  free(bytes);
  if (!list->text) return kListDamaged;
  list->text[characters] = 0;

  unsigned lines = 1;
  for (wchar_t *p = list->text; *p; p++) lines += *p == L'\n';
  list->files = (ListedFile *)malloc(lines * sizeof(ListedFile));
  list->shortcuts = (Shortcut *)malloc(lines * sizeof(Shortcut));
  if (!list->files || !list->shortcuts) return kListDamaged;
  wchar_t *line = list->text;
  for (unsigned i = 0; line; i++) {
    wchar_t *end = wcschr(line, L'\n');
    if (end) *end = 0;
    size_t n = wcslen(line);
    if (n > 0 && line[n - 1] == L'\r') line[n - 1] = 0;
    if (i == 0 ? wcscmp(line, kSignature) != 0 : (*line && !ParseLine(line, list)))
      return kListDamaged;
    line = end ? end + 1 : nullptr;
  }
  if (!list->id || !IsSafeKeyName(list->id) || !list->name || !*list->name ||
      (list->icon && !IsSafeRelativeName(list->icon)))
    return kListDamaged;
  return kListRead;
}

void ReleaseInstallList(InstallList *list) {
  free(list->text);
  free(list->files);
  free(list->shortcuts);
  memset(list, 0, sizeof *list);
}
