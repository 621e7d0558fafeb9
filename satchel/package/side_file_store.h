// How satchel pack stores a side file (language file, welcome text, extension library): SZDD-
// compressed by our encoder when that makes it smaller, else as given. A file that already is
// SZDD (made by Microsoft's COMPRESS) is stored as given.
#ifndef SATCHEL_SIDE_FILE_STORE_H
#define SATCHEL_SIDE_FILE_STORE_H

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

// The largest file whose SZDD form can fit a record of 65535 bytes: groups of eight 18-byte
// matches, 17 bytes each, behind the 14-byte header.
constexpr uint64_t kLargestCompressibleSideFile = 554994;

// The record data for the side file at path. origin names the option for messages
// ("--language-file"). Throws SatchelError (kExitBadInput) when even the smaller form takes
// more than 65535 bytes, and when the file cannot be read (kExitIoError).
// textCodePage, for a text the stub shows (language file, welcome text): a file in UTF-8 (with
// a byte-order mark, or valid UTF-8 holding any character beyond ASCII) is converted into that
// code page, its mark dropped; a character the code page lacks is refused with its line. Any
// other file is taken as the code page's bytes already. 0 for a library, stored as it is.
std::vector<uint8_t> StoredSideFile(const std::filesystem::path &path, const std::string &origin,
                                    unsigned textCodePage = 0);

// The record data for side-file bytes: the SZDD form when smaller, else the bytes themselves.
// missingChar is what COMPRESS records as the name's last character.
std::vector<uint8_t> SmallerSideFileForm(const std::vector<uint8_t> &given, uint8_t missingChar);

#endif
