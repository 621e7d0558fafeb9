// The install list, satchel-uninstall.lst, that satchel pack writes beside the companion, read
// by the grammar both share (format/install_list.h) and turned into UTF-16 by the system's ANSI
// code page, which is the package's: the stub named the files through the ANSI functions.
#ifndef SATCHEL_COMPANION_INSTALL_LIST_H
#define SATCHEL_COMPANION_INSTALL_LIST_H

#include <stdint.h>

#include "text.h"

// The companion's file name and the list's beside it, at the top of the install folder.
extern const wchar_t kCompanionName[], kListName[];

struct ListedFile {
  const wchar_t *name;
  uint64_t size;
  uint32_t crc;
};

struct Shortcut {
  bool desktop;
  const wchar_t *name, *target, *arguments;
};

struct InstallList {
  const wchar_t *id, *name, *version, *publisher, *icon, *run, *arguments;  // absent: null
  ListedFile *files;
  unsigned fileCount;
  Shortcut *shortcuts;
  unsigned shortcutCount;
  wchar_t *text;  // the fields in UTF-16, each terminated, which every field points into
};

enum ListResult { kListRead, kListMissing, kListDamaged };

// Reads folder's list into list (released with ReleaseInstallList, also after a failure).
ListResult ReadInstallList(const wchar_t *folder, InstallList *list);

// The list's size bytes read into list, by the grammar and then by the ANSI code page: a list
// that breaks the grammar, or holds bytes that are no characters there, is kListDamaged whole.
ListResult ParseInstallList(const char *bytes, uint32_t size, InstallList *list);

void ReleaseInstallList(InstallList *list);

#endif
