// What satchel pack --uninstall adds to a package: the uninstall companion and its install list
// in the payload, at the top of the target folder, and the companion as the follow-up command
// (RunCommand satchel-uninstall.exe, RunArguments /register), with the author's own follow-up
// command moved into the list, which the companion runs once it has registered the program.
#ifndef SATCHEL_PACK_UNINSTALL_H
#define SATCHEL_PACK_UNINSTALL_H

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pack_options.h"
#include "package/package_writer.h"
#include "package/uninstall_list.h"

// A text of the given option (manifest key) in the package's code page; throws SatchelError
// for a character it lacks.
using CodePageText = std::function<std::string(const char *key, const std::string &text)>;

// A --shortcut value, "Name=target[,arguments]": false when it has no '=' or nothing on a side.
bool ParseShortcut(const std::string &text, UninstallShortcut *shortcut);

// The key name taken from a title when no --app-id is given: its ASCII letters, digits and
// . _ - + { }, the rest left out ("My Program 1.2" gives "MyProgram1.2").
std::string AppIdFromTitle(const std::string &title);

// Whether id may name the uninstall entry's key: 1 to 200 of the characters above.
bool IsAppId(const std::string &id);

// Refuses the uninstall options without --uninstall, and with it settings the companion cannot
// work with; then adds the companion (CompanionPath, also added to inputs) and the list of
// parts.files (already collected) to parts, and replaces the follow-up records. The files are
// read once more for their CRC-32. Throws SatchelError.
void AddUninstall(const PackValues &values, const CodePageText &inCodePage, PackageParts &parts,
                  std::vector<std::filesystem::path> &inputs, unsigned codePage);

// The companion satchel pack puts in: satchel-uninstall.exe beside satchel, else in
// share/satchel (as the stub is found); throws SatchelError (kExitIoError) when it is in neither.
std::filesystem::path CompanionPath();

#endif
