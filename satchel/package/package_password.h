// The password that deciphers a package's segments, checked as the stub checks it.
#ifndef SATCHEL_PACKAGE_PASSWORD_H
#define SATCHEL_PACKAGE_PASSWORD_H

#include <string>
#include <vector>

#include "package_reader.h"
#include "package_settings.h"

// The first line of file when its digest is the package's PasswordDigest; "" for a package
// without one. Throws SatchelError (kExitBadInput) with the stub's message 35 for a wrong
// password, and for an empty file name.
std::string PackagePassword(const PackageSettings &settings, const std::string &file);

// Fills in the file tables of segments that the password deciphers into cabinets (files,
// expandedSize, deciphered); a segment that is no cabinet even so stays as it is.
void ReadEncipheredTables(const std::filesystem::path &path, const std::string &password,
                          PackageContents *contents);

#endif
