/*
 * Turns a side file into record data: it is read, converted to the code page if it is a UTF-8
 * text, compressed, and kept in whichever form is smaller. Data that are SZDD already skip
 * conversion and compression. Size limits are checked before reading and again on the final form,
 * and refusals name the option and the path.
 */
#include "side_file_store.h"

#include <fmt/format.h>

#include "cabinet/szdd_encoder.h"
#include "package_format.h"
#include "platform/code_page.h"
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
  // Only printable ASCII is recorded: "setup.dll" gives 'l', while a name ending in a multi-byte
  // UTF-8 character gives 0.
  return last > 0x20 && last < 0x7F ? last : 0;
}
// The text in codePage when it is UTF-8 (see StoredSideFile), else as given.
std::vector<uint8_t> TextInCodePage(const std::vector<uint8_t> &given, unsigned codePage,
                                    const std::string &role, const std::filesystem::path &path) {
  std::string text(given.begin(), given.end());
  const bool marked = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  if (marked) text.erase(0, 3);
  bool ascii = true;
  for (char c : text) ascii &= (uint8_t)c < 0x80;
  std::string bytes;
  char32_t missing = 0;
  // Pure ASCII needs no conversion, so at most the mark is removed.
  if (ascii) return marked ? std::vector<uint8_t>(text.begin(), text.end()) : given;
  if (EncodeInCodePage(codePage, text, &bytes, &missing))
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  // The value 0xFFFFFFFF stands for text that is not valid UTF-8. Without a mark, such a file is
  // taken to be in the code page already.
  if (missing == 0xFFFFFFFF && !marked) return given;
  // Line by line, to say where the character the code page lacks is.
  size_t line = 1, from = 0;
  // Converts again one line at a time and stops at the first that fails, leaving its number in
  // line and its character in missing. Splitting at '\n' cannot cut a character, as that byte is
  // never part of a longer UTF-8 sequence.
  for (;; line++) {
    size_t end = text.find('\n', from);
    std::string part = text.substr(from, end == std::string::npos ? end : end - from);
    if (!EncodeInCodePage(codePage, part, &bytes, &missing) || end == std::string::npos) break;
    from = end + 1;
  }
  throw SatchelError(
      kExitBadInput,
      missing == 0xFFFFFFFF
          ? fmt::format("{} {}, line {}: the file starts with a UTF-8 byte-order mark but is "
                        "not valid UTF-8 there",
                        role, Quoted(path), line)
          : fmt::format("{} {}, line {}: U+{:04X} has no code in code page {}, which the stub "
                        "shows the text in; leave it out, or give the code page of the systems "
                        "the package is for with --code-page (code_page in a manifest)",
                        role, Quoted(path), line, (uint32_t)missing, codePage));
}
}  // namespace

std::vector<uint8_t> SmallerSideFileForm(const std::vector<uint8_t> &given, uint8_t missingChar) {
  if (IsSzdd(given)) return given;
  std::vector<uint8_t> compressed = SzddCompress(given.data(), given.size(), missingChar);
  // On a tie the plain bytes win. Empty input also stays plain, since the SZDD form has a header.
  return compressed.size() < given.size() ? compressed : given;
}

std::vector<uint8_t> StoredSideFile(const std::filesystem::path &path, const std::string &origin,
                                    unsigned textCodePage) {
  const std::string role = fmt::format("{}: the file", origin);
  FileStatus status = RequireRegularFile(path, role);
  // Checked on the file's status, so an oversized file is refused without being read.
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
  // Conversion comes before compression because the size that counts is that of the converted
  // text.
  if (textCodePage != 0) given = TextInCodePage(given, textCodePage, role, path);
  std::vector<uint8_t> compressed = SzddCompress(given.data(), given.size(), MissingCharOf(path));
  std::vector<uint8_t> &smaller = compressed.size() < given.size() ? compressed : given;
  if (smaller.size() > kMaxRecordData)
    throw SatchelError(
        kExitBadInput,
        fmt::format("{} {} has {} bytes and {} compressed; a side file is stored in "
                    "at most {} bytes",
                    role, Quoted(path), given.size(), compressed.size(), kMaxRecordData));
  // smaller is a reference, so without the move the vector would be copied.
  return std::move(smaller);
}
