#include "side_file_store.h"

#include <fmt/format.h>

#include "cabinet/szdd_encoder.h"
#include "package_format.h"
#include "platform/file_io.h"
#include "platform/satchel_error.h"

namespace {
// COMPRESS -r names its output after the input with the last character replaced by '_' and
// keeps that character in the header, so EXPAND can restore the name. The stub writes side
// files under names of its own, so the character is only a courtesy to other tools.
uint8_t MissingCharOf(const std::filesystem::path &path) {
  std::string name = path.filename().u8string();
  if (name.empty()) return 0;
  uint8_t last = (uint8_t)name.back();
  return last > 0x20 && last < 0x7F ? last : 0;
}
}  // namespace

std::vector<uint8_t> SmallerSideFileForm(const std::vector<uint8_t> &given, uint8_t missingChar) {
  if (IsSzdd(given)) return given;
  std::vector<uint8_t> compressed = SzddCompress(given.data(), given.size(), missingChar);
  return compressed.size() < given.size() ? compressed : given;
}

std::vector<uint8_t> StoredSideFile(const std::filesystem::path &path, const std::string &origin) {
  const std::string role = fmt::format("{}: the file", origin);
  FileStatus status = RequireRegularFile(path, role);
  if (status.size > kLargestCompressibleSideFile)
    throw SatchelError(
        kExitBadInput,
        fmt::format("{} {} has {} bytes; a side file is stored in at most {} bytes, "
                    "and even compressed no file over {} bytes fits",
                    role, Quoted(path), status.size, kMaxRecordData, kLargestCompressibleSideFile));
  std::vector<uint8_t> given = ReadWholeFile(path, role, kLargestCompressibleSideFile);
  if (IsSzdd(given)) {
    if (given.size() > kMaxRecordData)
      throw SatchelError(kExitBadInput,
                         fmt::format("{} {} is SZDD data of {} bytes; at most {} fit", role,
                                     Quoted(path), given.size(), kMaxRecordData));
    return given;
  }
  std::vector<uint8_t> compressed = SzddCompress(given.data(), given.size(), MissingCharOf(path));
  std::vector<uint8_t> &smaller = compressed.size() < given.size() ? compressed : given;
  if (smaller.size() > kMaxRecordData)
    throw SatchelError(
        kExitBadInput,
        fmt::format("{} {} has {} bytes and {} compressed; a side file is stored in "
                    "at most {} bytes",
                    role, Quoted(path), given.size(), compressed.size(), kMaxRecordData));
  return std::move(smaller);
}
