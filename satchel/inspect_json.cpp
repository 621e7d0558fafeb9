/*
 * Writes a package's contents as one JSON object by plain string formatting. JsonReport builds the
 * segment and record lists as text first and then sets them into the outer object; RecordObject
 * picks the fields of each record by its kind. Doubled braces in the format strings stand for
 * single ones in the output.
 */
#include <fmt/format.h>

#include <cstdlib>

#include "inspect_report.h"
#include "package_format.h"
#include "password_digest.h"
#include "record_description.h"
#include "text_copy.h"

namespace {
// Quotes the names without escaping them, so they must not contain quotes, backslashes or control
// characters. Names a and b give ["a", "b"], and no names give [].
std::string JsonNames(const std::vector<std::string> &names) {
  std::string out;
  for (const std::string &name : names)
    out += (out.empty() ? "\"" : ", \"") + name + "\"";
  return "[" + out + "]";
}

std::string RecordObject(const RecordRead &record) {
  const char *name = RecordNameOf(record.tag);
  switch (RecordKindOf(record.tag)) {
    case kKindText: {
      std::string extra;
      if (record.tag == kTagPasswordDigest) {
        // ParseDigestText gets a separate copy of the record's bytes, which is freed here. When no
        // copy could be made, the digest field is left out and the text is still reported.
        char *copy = CopyText(record.data.data(), (uint32_t)record.data.size());
        if (copy) extra = fmt::format(", \"digest\": {}", ParseDigestText(copy));
        free(copy);
      }
      return fmt::format("{{\"tag\": {}, \"name\": \"{}\", \"kind\": \"text\", \"text\": {}{}}}",
                         record.tag, name, JsonString(record.data), extra);
    }
    case kKindFile:
      return fmt::format(
          "{{\"tag\": {}, \"name\": \"{}\", \"kind\": \"file\", \"size\": {}, \"encoding\": \"{}\"}}",
          record.tag, name, record.data.size(), SideFileEncoding(record.data));
    case kKindByte: {
      std::string extra;
      if (record.tag == kTagOptionFlags)
        extra = ", \"flags\": " + JsonNames(OptionFlagNames(record.value));
      if (record.tag == kTagExtensionHooks)
        extra = ", \"hooks\": " + JsonNames(HookNames(record.value));
      return fmt::format("{{\"tag\": {}, \"name\": \"{}\", \"kind\": \"byte\", \"value\": {}{}}}",
                         record.tag, name, record.value, extra);
    }
    case kKindNone:
      break;
  }
  // Tags without a meaning get no name field, only the number of bytes their record takes.
  return fmt::format("{{\"tag\": {}, \"kind\": \"none\", \"skipped\": {}}}", record.tag,
                     record.recordSize);
}
}  // namespace

std::string JsonReport(const PackageContents &contents) {
  std::string segments, records;
  // The comma goes before every entry but the first, so none trails at the end. File count and
  // expanded size appear only for cabinets, so a consumer must test "cabinet" before using them.
  for (const SegmentPlace &segment : contents.segments)
    segments += fmt::format(
        "{}\n    {{\"size\": {}, \"offset\": {}, \"cabinet\": {}{}}}", segments.empty() ? "" : ",",
        segment.size, segment.offset, segment.cabinet ? "true" : "false",
        segment.cabinet ? fmt::format(", \"files\": {}, \"expanded_size\": {}", segment.files,
                                      segment.expandedSize)
                        : "");
  for (const RecordRead &record : contents.records)
    records += fmt::format("{}\n    {}", records.empty() ? "" : ",", RecordObject(record));
  // The line break before a closing bracket is added only for a list with entries; an empty one is
  // printed as [].
  return fmt::format(
      "{{\n  \"file_size\": {},\n  \"image_end\": {},\n  \"settings_length\": {},\n"
      "  \"segment_count\": {},\n  \"segments\": [{}{}],\n  \"segments_end\": {},\n"
      "  \"records\": [{}{}]\n}}\n",
      contents.fileSize, contents.imageEnd, contents.settingsLength, contents.segments.size(),
      segments, segments.empty() ? "" : "\n  ", contents.segmentsEnd, records,
      records.empty() ? "" : "\n  ");
}
