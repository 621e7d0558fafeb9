/*
 * Writes a package's contents as lines for a person to read: sizes and offsets first, then the
 * segments, then one line for each record. TextReport sets the order, and RecordLine chooses the
 * form by the record's kind and leaves the value to TextValue or ByteValue. Nothing is printed
 * here; the caller gets the whole text.
 */
#include <fmt/format.h>

#include <cstdlib>

#include "inspect_report.h"
#include "package_format.h"
#include "password_digest.h"
#include "record_description.h"
#include "text_copy.h"

namespace {
// Shows the raw number beside its names, so bits that have no name can still be seen; without
// names it reads "0 (none)".
std::string WithNames(uint8_t value, const std::vector<std::string> &names) {
  return fmt::format("{} ({})", value, names.empty() ? "none" : JoinNames(names));
}

std::string ByteValue(const RecordRead &record) {
  switch (record.tag) {
    case kTagRunShowMode:
      return fmt::format("{} ({})", record.value, RunShowModeMeaning(record.value));
    case kTagOptionFlags:
      return WithNames(record.value, OptionFlagNames(record.value));
    case kTagExtensionHooks:
      return WithNames(record.value, HookNames(record.value));
    case kTagVersionNumber:
      // The last decimal digit is the minor part: 12 is shown as 1.2, 7 as 0.7 and 255 as 25.5.
      return fmt::format("{} (shown as {}.{})", record.value, record.value / 10, record.value % 10);
    default:
      return fmt::format("{}", record.value);
  }
}

std::string TextValue(const RecordRead &record) {
  std::string text = QuotedText(record.data);
  if (record.tag == kTagPasswordDigest) {
    // The stub reads the text as a number, up to the first byte that is no hexadecimal digit.
    char *copy = CopyText(record.data.data(), (uint32_t)record.data.size());
    // Without a copy the line keeps the quoted text and just lacks the digest.
    if (copy) text += fmt::format(" (digest 0x{:08X})", ParseDigestText(copy));
    free(copy);
  }
  return text;
}

// Names are padded to 17 characters to line the values up; a name of that length or more would run
// straight into its value.
std::string RecordLine(const RecordRead &record) {
  switch (RecordKindOf(record.tag)) {
    case kKindText:
      return fmt::format("  {:<17}{}\n", RecordNameOf(record.tag), TextValue(record));
    case kKindFile:
      return fmt::format("  {:<17}{} bytes, {}\n", RecordNameOf(record.tag), record.data.size(),
                         SideFileEncoding(record.data));
    case kKindByte:
      return fmt::format("  {:<17}{}\n", RecordNameOf(record.tag), ByteValue(record));
    case kKindNone:
      break;
  }
  return fmt::format("  tag {} (no meaning): {} bytes skipped\n", record.tag, record.recordSize);
}
}  // namespace

std::string TextReport(const std::string &name, const PackageContents &contents) {
  std::string out;
  out += fmt::format("package              {} ({} bytes)\n", EscapedControls(name), contents.fileSize);
  out += fmt::format("image end (E)        {}\n", contents.imageEnd);
  // The settings block begins four bytes after the image end, so an image end of 4096 gives 4100.
  // Widening before the addition keeps the sum from wrapping in 32 bits.
  out += fmt::format("settings length (L)  {} (block at {})\n", contents.settingsLength,
                     (uint64_t)contents.imageEnd + 4);
  out += fmt::format("segments             {}\n", contents.segments.size());
  bool password = false;
  // The segment lines come before the records but depend on whether one of them is a password, so
  // the records are searched beforehand.
  for (const RecordRead &record : contents.records) password |= record.tag == kTagPasswordDigest;
  for (size_t i = 0; i < contents.segments.size(); i++) {
    const SegmentPlace &segment = contents.segments[i];
    // Being a cabinet is tested first, so the password explains only segments that are not
    // recognised as one.
    std::string holds = segment.cabinet ? fmt::format(": cabinet, {} file{}, {} bytes expanded",
                                                      segment.files, segment.files == 1 ? "" : "s",
                                                      segment.expandedSize)
                        : password ? ": enciphered (the package has a password)"
                                   : ": not a cabinet";
    out += fmt::format("  segment {:<11}{} bytes at {}{}\n", i + 1, segment.size, segment.offset,
                       holds);
  }
  // The comparison also guards the unsigned subtraction, which would wrap if the file ended before
  // segmentsEnd.
  if (contents.fileSize > contents.segmentsEnd)
    out += fmt::format("after the segments   {} bytes the stub does not read (a signature?)\n",
                       contents.fileSize - contents.segmentsEnd);
  out += fmt::format("records              {}, in block order\n", contents.records.size());
  for (const RecordRead &record : contents.records) out += RecordLine(record);
  return out;
}
