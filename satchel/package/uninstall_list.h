// The install list that satchel pack --uninstall puts beside the uninstall companion
// (satchel-uninstall.exe) at the top of the target folder: what the companion registers and the
// shortcuts it makes, and every installed file with its size and CRC-32, so that removal takes
// exactly those and keeps a file the person changed. The companion reads it on Windows, satchel
// inspect reads it back from a package, both by format/install_list_grammar.h. Texts and names
// are bytes of the package's code page, lines end with CR LF, fields are separated by tabs
// (docs/uninstall.md).
#ifndef SATCHEL_UNINSTALL_LIST_H
#define SATCHEL_UNINSTALL_LIST_H

#include <stdint.h>

#include <string>
#include <vector>

// The companion's and the list's names in the target folder, and the switch that makes the
// companion register the install when the stub runs it as the package's follow-up.
constexpr const char *kCompanionName = "satchel-uninstall.exe";
constexpr const char *kUninstallListName = "satchel-uninstall.lst";
constexpr const char *kRegisterSwitch = "/register";

struct UninstallShortcut {
  bool desktop = false;  // else in the Start menu's Programs folder
  std::string name, target, arguments;
};

struct UninstallFile {
  std::string name;  // as the file lies in the target folder, backslashes between folders
  uint64_t size = 0;
  uint32_t crc = 0;
};

struct UninstallList {
  std::string id, name;                                  // required
  std::string version, publisher, icon, run, arguments;  // empty: none
  std::vector<UninstallShortcut> shortcuts;
  std::vector<UninstallFile> files;
};

// The list as satchel-uninstall.lst holds it (format/install_list_grammar.h).
std::string UninstallListText(const UninstallList &list);

// Reads a list of codePage back, by the companion's grammar: false, with *why, where the
// companion would refuse it (no signature, a byte no list holds, no id or name, a field out of
// place, an unsafe name, bytes that are no characters of codePage).
bool ParseUninstallList(const std::string &text, unsigned codePage, UninstallList *list,
                        std::string *why);

#endif
