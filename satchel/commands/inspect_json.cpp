/*
 * Turns a read package into one JSON object, built as text with fmt. JsonReport collects the
 * segments and records into two lists, then fills one outer template with them and with the
 * objects the helpers return for resources, behaviour and uninstall data. Bytes taken from the
 * package go through JsonString, or JsonText when they are held in a string, while decoded texts,
 * resource strings and problem messages go through JsonUtf8. The outer keys are the same for every
 * package: a part that is absent shows as null or an empty list. The helpers keep no state between
 * calls.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "inspect_report.h"
#include "package/packaged_uninstall.h"
#include "package/package_behaviour.h"
#include "package/package_settings.h"
#include "platform/code_page.h"
#include "package/record_description.h"
#include "package_format.h"
#include "password_digest.h"
#include "text_copy.h"

namespace {
// Builds a JSON array: start and end give ["start", "end"], no names give []. The comma depends on
// whether out is still empty, which holds even after an empty name, as its two quotes are already
// in out. Names are not escaped, so they must hold no quote, backslash or control character.
std::string JsonNames(const std::vector<std::string> &names) {
  std::string out;
  for (const std::string &name : names) out += (out.empty() ? "\"" : ", \"") + name + "\"";
  return "[" + out + "]";
}

// The record's kind decides the keys: a text carries its content, a side file just its size and
// encoding, a byte its number.
std::string RecordObject(const RecordRead &record, unsigned codePage) {
  const char *name = RecordNameOf(record.tag);
  switch (RecordKindOf(record.tag)) {
    case kKindText: {
      std::string extra;
      if (record.tag == kTagPasswordDigest) {
        // ParseDigestText works on a copy from CopyText, which has to be freed here. Without a
        // copy the digest key is left out; free accepts null, so both cases share the call. The
        // digest is a decimal number, since JSON has no hexadecimal ones.
        char *copy = CopyText(record.data.data(), (uint32_t)record.data.size());
        if (copy) extra = fmt::format(", \"digest\": {}", ParseDigestText(copy));
        free(copy);
      }
      // "decoded": the text (up to a zero byte, as the stub takes it) in the package's code page.
      auto end = std::find(record.data.begin(), record.data.end(), 0);
      // The "text" key holds all of the data, but this one stops before the first zero byte: of A,
      // B, 0, C only AB is decoded. Without a zero byte, find gives the end and everything is
      // decoded. Appending keeps a digest already in extra.
      extra += ", \"decoded\": " +
               JsonUtf8(DecodeCodePage(codePage, std::string(record.data.begin(), end)));
      return fmt::format("{{\"tag\": {}, \"name\": \"{}\", \"kind\": \"text\", \"text\": {}{}}}",
                         record.tag, name, JsonString(record.data), extra);
    }
    case kKindFile:
      return fmt::format(
          "{{\"tag\": {}, \"name\": \"{}\", \"kind\": \"file\", \"size\": {}, \"encoding\": "
          "\"{}\"}}",
          record.tag, name, record.data.size(), SideFileEncoding(record.data));
    case kKindByte: {
      std::string extra;
      // The names stand beside the number, not instead of it, so a bit without a name can still be
      // read from value.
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
  // Tags without a kind end up here. They get no name key, and the size is that of the record as
  // the reader skipped it.
  return fmt::format("{{\"tag\": {}, \"kind\": \"none\", \"skipped\": {}}}", record.tag,
                     record.recordSize);
}
std::string JsonText(const std::string &text) {
  return JsonString(std::vector<uint8_t>(text.begin(), text.end()));
}

// Keeps an empty text apart from a missing one: the first becomes a JSON string, the second null.
std::string JsonOptionalText(const std::optional<std::string> &text) {
  return text ? JsonText(*text) : "null";
}

// Goes from the outside in: null without resources, an object holding just the problem when they
// could not be read, and otherwise the details. The version has a problem of its own, so a damaged
// one does not hide the icons or the manifest.
std::string ResourceObject(const ResourceReport &r) {
  if (!r.present) return "null";
  if (!r.problem.empty()) return fmt::format("{{\"problem\": {}}}", JsonUtf8(r.problem));
  std::string icons, strings, version = "null";
  for (const IconImage &icon : r.icons)
    icons += fmt::format("{}{{\"width\": {}, \"height\": {}, \"bit_count\": {}}}",
                         icons.empty() ? "" : ", ", icon.width, icon.height, icon.bitCount);
  for (const auto &[key, text] : r.version.strings)
    strings += fmt::format("{}{}: {}", strings.empty() ? "" : ", ", JsonUtf8(key), JsonUtf8(text));
  // version stays null when there is neither a version nor a problem with one.
  if (r.hasVersion)
    version = fmt::format(
        "{{\"file_version\": \"{}\", \"product_version\": \"{}\", "
        "\"strings\": {{{}}}}}",
        VersionText(r.version.fileVersion), VersionText(r.version.productVersion), strings);
  else if (!r.versionProblem.empty())
    version = fmt::format("{{\"problem\": {}}}", JsonUtf8(r.versionProblem));
  return fmt::format(
      "{{\"icons\": [{}], \"version\": {}, \"manifest\": {}, "
      "\"execution_level\": {}}}",
      icons, version, r.hasManifest ? "true" : "false",
      r.executionLevel.empty() ? "null" : JsonUtf8(r.executionLevel));
}

std::string BehaviourObject(const PackageBehaviour &b) {
  std::vector<std::string> pages(b.pages.begin(), b.pages.end());
  std::string sides;
  // A side file that does not expand has null as its expanded size, which a script can tell from a
  // file of 0 bytes.
  for (const SideFileBehaviour &side : b.sideFiles)
    sides += fmt::format(
        "{}{{\"record\": \"{}\", \"encoding\": \"{}\", \"expands\": {}, "
        "\"expanded_size\": {}, \"rich_text\": {}}}",
        sides.empty() ? "" : ", ", side.record, side.szdd ? "SZDD" : "plain",
        side.expands ? "true" : "false",
        side.expands ? fmt::format("{}", side.expandedSize) : "null",
        side.richText ? "true" : "false");
  std::string follow = "null";
  // command_line is null for a document, which has none to show. showMode is optional and is
  // tested before it is read; the word in show is written either way.
  if (b.followUp) {
    const FollowUpBehaviour &f = *b.followUp;
    follow = fmt::format(
        "{{\"kind\": \"{}\", \"run_command\": {}, \"path\": {}, \"arguments\": {}, "
        "\"command_line\": {}, \"directory\": {}, \"show_mode\": {}, \"show\": \"{}\"}}",
        f.program ? "program" : "document", JsonText(f.runCommand), JsonText(f.path),
        JsonText(f.arguments), f.program ? JsonText(f.commandLine) : "null", JsonText(f.directory),
        f.showMode ? fmt::format("{}", *f.showMode) : "null", f.show);
  }
  // Doubled braces are fmt's form of one literal brace. files and expanded_size both hang on
  // filesKnown and turn null together, so an unknown count is not taken for zero.
  return fmt::format(
      "{{\n    \"pages\": {},\n    \"start_question\": {},\n    \"password\": {},\n"
      "    \"target_folder\": {},\n    \"keep_folders\": {},\n    \"files\": {},\n"
      "    \"expanded_size\": {},\n    \"side_files\": [{}],\n"
      "    \"extension_library\": {},\n    \"hooks\": {},\n    \"startup_code\": {},\n"
      "    \"follow_up\": {}\n  }}",
      JsonNames(pages), JsonOptionalText(b.startQuestion), b.password ? "true" : "false",
      JsonOptionalText(b.targetFolder), b.keepFolders ? "true" : "false",
      b.filesKnown ? fmt::format("{}", b.files) : "null",
      b.filesKnown ? fmt::format("{}", b.expandedSize) : "null", sides,
      b.extensionLibrary ? "true" : "false", JsonNames(b.hooks), b.startupCode, follow);
}
// Null means that the package carries no uninstall companion; an object with just a problem means
// that it does, but its list could not be read.
std::string UninstallObject(const std::optional<PackagedUninstall> &u) {
  if (!u) return "null";
  if (!u->read) return fmt::format("{{\"problem\": {}}}", JsonUtf8(u->problem));
  const UninstallList &l = u->list;
  // In the install list an empty text stands for a value not given, so these fields become null.
  // id and name skip this and stay strings even when empty.
  auto optional = [](const std::string &text) { return text.empty() ? "null" : JsonText(text); };
  std::string shortcuts;
  for (const UninstallShortcut &s : l.shortcuts)
    shortcuts +=
        fmt::format("{}{{\"place\": \"{}\", \"name\": {}, \"target\": {}, \"arguments\": {}}}",
                    shortcuts.empty() ? "" : ", ", s.desktop ? "desktop" : "start-menu",
                    JsonText(s.name), JsonText(s.target), JsonText(s.arguments));
  // files is the number of listed files, not their names.
  return fmt::format(
      "{{\"id\": {}, \"name\": {}, \"version\": {}, \"publisher\": {}, \"icon\": {}, "
      "\"run\": {}, \"arguments\": {}, \"shortcuts\": [{}], \"files\": {}}}",
      JsonText(l.id), JsonText(l.name), optional(l.version), optional(l.publisher),
      optional(l.icon), optional(l.run), optional(l.arguments), shortcuts, l.files.size());
}
}  // namespace

std::string JsonReport(const PackageContents &contents,
                       const std::optional<PackagedUninstall> &uninstall) {
  // Settled before the records are walked, because each text record is decoded with it.
  const unsigned codePage = PackageSettings(contents).CodePage();
  std::string segments, records;
  // files, expanded_size and deciphered are written for cabinets only; other segments end after
  // "cabinet": false.
  for (const SegmentPlace &segment : contents.segments)
    segments += fmt::format(
        "{}\n    {{\"size\": {}, \"offset\": {}, \"cabinet\": {}{}}}", segments.empty() ? "" : ",",
        segment.size, segment.offset, segment.cabinet ? "true" : "false",
        segment.cabinet ? fmt::format(", \"files\": {}, \"expanded_size\": {}, \"deciphered\": {}",
                                      segment.files, segment.expandedSize,
                                      segment.deciphered ? "true" : "false")
                        : "");
  for (const RecordRead &record : contents.records)
    records += fmt::format("{}\n    {}", records.empty() ? "" : ",", RecordObject(record, codePage));
  // The closing bracket moves to its own line only after a filled list, so an empty one reads [].
  return fmt::format(
      "{{\n  \"file_size\": {},\n  \"code_page\": {},\n  \"image_end\": {},\n  \"settings_length\": {},\n"
      "  \"segment_count\": {},\n  \"segments\": [{}{}],\n  \"segments_end\": {},\n"
      "  \"records\": [{}{}],\n  \"resources\": {},\n  \"behaviour\": {},\n"
      "  \"uninstall\": {}\n}}\n",
      contents.fileSize, codePage, contents.imageEnd, contents.settingsLength, contents.segments.size(),
      segments, segments.empty() ? "" : "\n  ", contents.segmentsEnd, records,
      records.empty() ? "" : "\n  ", ResourceObject(contents.resources),
      BehaviourObject(BehaviourOf(contents)), UninstallObject(uninstall));
}
