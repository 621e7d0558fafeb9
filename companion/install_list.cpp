#include "install_list.h"

#include <stdlib.h>
#include <string.h>

#include "install_list_grammar.h"

#include "links.h"

const wchar_t kCompanionName[] = L"satchel-uninstall.exe";
const wchar_t kListName[] = L"satchel-uninstall.lst";

namespace {
// Far more than any package's list; a larger file is no list of ours.
constexpr DWORD kMaxListSize = 64u << 20;

int SystemLeadByte(uint8_t byte) { return IsDBCSLeadByte(byte); }

// Where the fields go in UTF-16 while the list is read.
struct Taking {
  InstallList *list;
  wchar_t *out, *end;
  bool failed;
};

// The UTF-16 of a field, terminated, in taking's text; null when its bytes are no text of the
// ANSI code page (MB_ERR_INVALID_CHARS: no character is made up for them).
const wchar_t *Widened(Taking *taking, const ListField &field) {
  if (!field.bytes || taking->failed) return nullptr;
  wchar_t *start = taking->out;
  int n = 0;
  if (field.length > 0) {
    n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, field.bytes, (int)field.length, start,
                            (int)(taking->end - start - 1));
    if (n <= 0) {
      taking->failed = true;
      return nullptr;
    }
  }
  start[n] = 0;
  taking->out = start + n + 1;
  return start;
}

void TakeEntry(void *context, const ListEntry *entry) {
  Taking *taking = (Taking *)context;
  InstallList *list = taking->list;
  const wchar_t *name = Widened(taking, entry->name);
  if (entry->file) {
    list->files[list->fileCount++] = ListedFile{name, entry->size, entry->crc};
    return;
  }
  const wchar_t *target = Widened(taking, entry->target);
  const wchar_t *arguments = Widened(taking, entry->arguments);
  list->shortcuts[list->shortcutCount++] = Shortcut{entry->desktop, name, target, arguments};
}
}  // namespace

ListResult ParseInstallList(const char *bytes, uint32_t size, InstallList *list) {
  memset(list, 0, sizeof *list);
  unsigned lines = 1;
  for (uint32_t i = 0; i < size; i++) lines += bytes[i] == '\n';
  // A field's UTF-16 has at most a unit for each of its bytes, and there is at most one field
  // for each byte of the list and a terminator for each field.
  size_t units = 2 * (size_t)size + 16;
  list->files = (ListedFile *)malloc(lines * sizeof(ListedFile));
  list->shortcuts = (Shortcut *)malloc(lines * sizeof(Shortcut));
  list->text = (wchar_t *)malloc(units * sizeof(wchar_t));
  if (!list->files || !list->shortcuts || !list->text) return kListDamaged;
  Taking taking = {list, list->text, list->text + units, false};
  ListTexts texts;
  uint32_t line = 0;
  if (ReadInstallList(bytes, size, SystemLeadByte, &texts, TakeEntry, &taking, &line) != kListOk)
    return kListDamaged;
  list->id = Widened(&taking, texts.id);
  list->name = Widened(&taking, texts.name);
  list->version = Widened(&taking, texts.version);
  list->publisher = Widened(&taking, texts.publisher);
  list->icon = Widened(&taking, texts.icon);
  list->run = Widened(&taking, texts.run);
  list->arguments = Widened(&taking, texts.arguments);
  return taking.failed ? kListDamaged : kListRead;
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
  ListResult result = read ? ParseInstallList(bytes, size, list) : kListDamaged;
  free(bytes);
  return result;
}

void ReleaseInstallList(InstallList *list) {
  free(list->text);
  free(list->files);
  free(list->shortcuts);
  // Zeroed pointers make a second release harmless.
  memset(list, 0, sizeof *list);
}
