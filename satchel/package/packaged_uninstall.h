// The uninstall companion as a package carries it (satchel pack --uninstall): the follow-up
// command that makes the companion register the install, and the install list read back from the
// package's cabinets, for satchel inspect.
#ifndef SATCHEL_PACKAGED_UNINSTALL_H
#define SATCHEL_PACKAGED_UNINSTALL_H

#include <filesystem>
#include <optional>
#include <string>

#include "package_reader.h"
#include "uninstall_list.h"

struct PackagedUninstall {
  // Where the list stands: read and taken by the companion's rules, or why not ("no
  // satchel-uninstall.lst", "enciphered", the companion's refusal).
  bool read = false;
  std::string problem;
  UninstallList list;  // texts and names in the package's code page
};

// Nothing when the package's follow-up is not the companion with /register; else the list at the
// top of the payload, read from the cabinets (deciphered with password, "" for none). Throws
// SatchelError for a damaged cabinet, as the other reports of its segments do.
std::optional<PackagedUninstall> ReadPackagedUninstall(const std::filesystem::path &path,
                                                       const PackageContents &contents,
                                                       const std::string &password);

#endif
