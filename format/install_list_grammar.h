// The install list, satchel-uninstall.lst, that satchel pack writes beside the uninstall
// companion at the top of the target folder: what to register, the shortcuts to make and every
// file installed with its size and CRC-32, so that removal takes exactly those and keeps a file
// the person changed. The companion reads it on Windows, satchel inspect reads it from a
// package, both by this one grammar. It lies in the install folder, where the person (or anyone
// who can write there) may have edited it, so every byte of it is checked before any is used.
//
// Bytes of the package's code page, which is the system's ANSI code page the stub named the
// files in; lines end with CR LF (LF alone is taken too), fields are separated by one tab:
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
// keys are passed over, so that a later satchel may add some. No byte below 0x20 other than tab,
// line feed and the carriage return before one belongs to a list, and in a double-byte code page
// every lead byte has its second byte: a list that breaks either is refused whole, since a NUL
// or a cut character would hide or swallow the lines after it.
#ifndef SATCHEL_FORMAT_INSTALL_LIST_GRAMMAR_H
#define SATCHEL_FORMAT_INSTALL_LIST_GRAMMAR_H

#include <stdint.h>

#include "name_bytes.h"

extern const char kInstallListSignature[];  // the first line: "satchel-uninstall 1"
// The keys of the lines.
extern const char kListKeyId[], kListKeyName[], kListKeyVersion[], kListKeyPublisher[],
    kListKeyIcon[], kListKeyRun[], kListKeyArguments[], kListKeyStartMenu[], kListKeyDesktop[],
    kListKeyFile[];

// A field: bytes of the list, not terminated. An absent text has no bytes (bytes null).
struct ListField {
  const char *bytes;
  uint32_t length;
};

struct ListTexts {
  ListField id, name, version, publisher, icon, run, arguments;
};

struct ListEntry {
  bool file;     // else a shortcut
  bool desktop;  // a shortcut on the desktop, else in the Start menu's Programs
  ListField name, target, arguments;  // a file has its name only
  uint64_t size;
  uint32_t crc;
};

enum ListProblem {
  kListOk = 0,
  kListNoSignature,
  kListBadByte,      // a control byte, a lone carriage return, a lead byte without its second
  kListBadFile,      // a file line that is not size, CRC-32 and a name inside the folder
  kListBadShortcut,  // a shortcut line that is not a name, a file inside the folder, arguments
  kListBadId,        // no id that can name a registry key
  kListNoName,
  kListBadIcon,  // an icon that is no file inside the folder
};

// Called for each file and shortcut line, in the list's order, before the whole list is known
// to be good: keep them, act on none until ReadInstallList returns kListOk.
typedef void (*ListEntrySink)(void *context, const ListEntry *entry);

// Reads the list's size bytes, its names walked with isLeadByte. On a problem *line is the
// line it was found on (1 for the first; 0 for one of the list as a whole: no id, no name).
ListProblem ReadInstallList(const char *bytes, uint32_t size, LeadByteTest isLeadByte,
                            ListTexts *texts, ListEntrySink sink, void *context, uint32_t *line);

// Why a list is refused, for messages.
const char *ListProblemText(ListProblem problem);

// Whether name (length bytes) is a path the stub can have made inside the install folder: 1 to
// 259 bytes, parts separated by single backslashes, none empty, "." or "..", none ending in a
// dot or a space, no drive, no stream colon, no control character, none of < > " / | ? *.
bool IsSafeListedName(const char *name, uint32_t length, LeadByteTest isLeadByte);

#endif
