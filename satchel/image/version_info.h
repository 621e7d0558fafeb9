// A package's version details: the version resource (VS_VERSIONINFO) that Explorer shows in the
// file's properties, that the elevation prompt names the program by, and that software
// inventories and virus scanners read.
#ifndef SATCHEL_VERSION_INFO_H
#define SATCHEL_VERSION_INFO_H

#include <stdint.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

using VersionNumbers = std::array<uint16_t, 4>;

// The numbers a version text starts with, "1.2.3-beta" giving 1.2.3.0: one to four numbers of
// 0..65535 separated by dots. False, with *why, when the text does not start with a number, a
// number is too large, or more than four follow one another.
bool ParseVersionNumbers(const std::string &text, VersionNumbers *numbers, std::string *why);

// "1.2.3.4".
std::string VersionText(const VersionNumbers &numbers);

// The details to store: texts in UTF-8, each key (CompanyName ...) with its text; keys without a
// text are left out of the string table.
struct VersionDetails {
  VersionNumbers fileVersion{}, productVersion{};
  std::vector<std::pair<std::string, std::string>> strings;  // key, text; in this order
};

// The resource's bytes: the fixed part with the numbers (a 32-bit Windows application), the
// string table 040904B0 (English (United States), Unicode) and the Translation that names it.
// Throws SatchelError (kExitBadInput) for a text that is not valid UTF-8.
std::vector<uint8_t> BuildVersionResource(const VersionDetails &details);

// The numbers and the texts of every string table of a version resource; false, with *why, when
// the resource is cut short or its fixed part lacks its signature.
bool ReadVersionResource(const std::vector<uint8_t> &bytes, VersionDetails *details,
                         std::string *why);

#endif
