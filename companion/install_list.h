// The install list, satchel-uninstall.lst, that satchel pack writes beside the companion: what
// to register, the shortcuts to make and every file installed with its size and CRC-32. It lies
// in the install folder, where the person (or anyone who can write there) may have edited it, so
// every name in it is checked before it is used.
//
// Text in the package's code page, which is the system's ANSI code page the stub named the files
// in; lines end with CR LF (LF alone is taken too), fields are separated by one tab:
//   satchel-uninstall 1
//   id         TAB key name under ...\Uninstall
//   name       TAB DisplayName
//   version    TAB DisplayVersion          (optional)
//   publisher  TAB Publisher               (optional)
//   icon       TAB installed file for DisplayIcon (optional)
//   run        TAB the author's follow-up command (optional)
//   arguments  TAB its arguments          (optional)
//   start-menu TAB name TAB target TAB arguments   (a shortcut in the Start menu's Programs)
//   desktop    TAB name TAB target TAB arguments   (a shortcut on the desktop)
//   file       TAB size TAB CRC-32 in 8 hex digits TAB name
// Names are relative to the install folder, with backslashes between folders. Lines of other
// keys are passed over, so that a later satchel may add some.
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
  const wchar_t *id, *name, *version, *publisher, *icon, *run, *arguments;
  ListedFile *files;
  unsigned fileCount;
  Shortcut *shortcuts;
  unsigned shortcutCount;
  wchar_t *text;  // the decoded list, which every field points into
};

enum ListResult { kListRead, kListMissing, kListDamaged };

// Reads folder's list into list (released with ReleaseInstallList, also after a failure).
ListResult ReadInstallList(const wchar_t *folder, InstallList *list);
void ReleaseInstallList(InstallList *list);

// Whether name is a path the stub can have made inside the install folder: parts separated by
// single backslashes, none empty, "." or "..", none ending in a dot or a space, no drive, no
// stream colon, no character Windows refuses in a name, no leading backslash.
bool IsSafeRelativeName(const wchar_t *name);

#endif
