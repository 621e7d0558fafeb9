/*
 * Writes inspect's report for people, as lines with a padded label and a value. TextReport puts
 * down the head, the segments and the records, then appends the blocks from ResourceLines and
 * BehaviourLines and, when the package carries an uninstall companion, UninstallLines. The code
 * page is worked out once and handed down, because a text that is not plain ASCII is shown twice:
 * its bytes first, then what they decode to. A line that continues the one above has an empty
 * label, which keeps its value in the same column.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "inspect_report.h"
#include "package/package_behaviour.h"
#include "package/packaged_uninstall.h"
#include "package/package_settings.h"
#include "package/settings_records.h"
#include "platform/code_page.h"
#include "package/record_description.h"
#include "package_format.h"
#include "password_digest.h"
#include "text_copy.h"

namespace {
// Keeps the raw number in front of its names; with no names the result reads like "0 (none)".
std::string WithNames(uint8_t value, const std::vector<std::string> &names) {
  return fmt::format("{} ({})", value, names.empty() ? "none" : JoinNames(names));
}

// Gives a byte record's number together with its meaning, for the tags that have one. The version
// number holds tenths: 45 is shown as 4.5, from 45 / 10 and 45 % 10.
std::string ByteValue(const RecordRead &record) {
  switch (record.tag) {
    case kTagRunShowMode:
      return fmt::format("{} ({})", record.value, RunShowModeMeaning(record.value));
    case kTagOptionFlags:
      return WithNames(record.value, OptionFlagNames(record.value));
    case kTagExtensionHooks:
      return WithNames(record.value, HookNames(record.value));
    case kTagVersionNumber:
      return fmt::format("{} (shown as {}.{})", record.value, record.value / 10, record.value % 10);
    default:
      return fmt::format("{}", record.value);
  }
}

// The text as the stub shows it on a system of the package's code page, after its bytes, when
// they are not plain ASCII.
std::string Decoded(const std::string &bytes, unsigned codePage) {
  // Plain means 0x20 to 0x7E, so a tab or line break also brings out the decoded form. An empty
  // text counts as plain and adds nothing.
  bool ascii = true;
  for (char c : bytes) ascii &= (uint8_t)c >= 0x20 && (uint8_t)c < 0x7F;
  return ascii ? "" : " = \"" + EscapedControls(DecodeCodePage(codePage, bytes)) + "\"";
}

// Joins up to three views of a text: the quoted bytes, the decoded text and, for a password
// digest, its number.
std::string TextValue(const RecordRead &record, unsigned codePage) {
  std::string text = QuotedText(record.data);
  // The quoted form covers all the data, the decoded one just the part before the first zero byte.
  auto end = std::find(record.data.begin(), record.data.end(), 0);
  text += Decoded(std::string(record.data.begin(), end), codePage);
  if (record.tag == kTagPasswordDigest) {
    // The stub reads the text as a number, up to the first byte that is no hexadecimal digit.
    char *copy = CopyText(record.data.data(), (uint32_t)record.data.size());
    // Eight digits with leading zeros, so that 0xABCD reads 0x0000ABCD. Without a copy the digest
    // is left off and the rest of the line stands.
    if (copy) text += fmt::format(" (digest 0x{:08X})", ParseDigestText(copy));
    free(copy);
  }
  return text;
}

std::string RecordLine(const RecordRead &record, unsigned codePage) {
  // Tested ahead of the kind, so that this record gets its own explanation instead of the general
  // text line.
  if (record.tag == kTagCodePage)
    return fmt::format("  {:<17}{} (satchel's: the texts and names are in this code page; the "
                       "stub passes it over)\n",
                       "CodePage", QuotedText(record.data));
  switch (RecordKindOf(record.tag)) {
    case kKindText:
      return fmt::format("  {:<17}{}\n", RecordNameOf(record.tag),
                         TextValue(record, codePage));
    case kKindFile:
      return fmt::format("  {:<17}{} bytes, {}\n", RecordNameOf(record.tag), record.data.size(),
                         SideFileEncoding(record.data));
    case kKindByte:
      return fmt::format("  {:<17}{}\n", RecordNameOf(record.tag), ByteValue(record));
    case kKindNone:
      break;
  }
  // No name is looked up for such a tag; its number and the size skipped are what there is to
  // show.
  return fmt::format("  tag {} (no meaning): {} bytes skipped\n", record.tag, record.recordSize);
}
// QuotedText takes bytes, as records hold them, so texts kept as strings are turned into bytes
// first.
std::vector<uint8_t> BytesOf(const std::string &text) { return {text.begin(), text.end()}; }

// A command line as it reads: quotes and backslashes as they are, only bytes outside printable
// ASCII as \xHH.
std::string LiteralText(const std::string &text) {
  std::string out;
  for (char c : text) {
    uint8_t b = (uint8_t)c;
    // The unsigned copy matters for the hexadecimal form: byte 0xE9 gives \xE9, where a signed
    // char would be negative. A backslash is not doubled, so a path stays readable, but the result
    // cannot be turned back into bytes without doubt.
    out += b >= 0x20 && b < 0x7F ? std::string(1, c) : fmt::format("\\x{:02X}", b);
  }
  return out;
}

// Explains a start-up code that ends the run early. Codes not listed give an empty text;
// BehaviourLines does not ask for code 0.
std::string StartupLine(int32_t code) {
  switch (code) {
    case 48:
      return "stops with message 48: hooks are asked for, but no extension library is "
             "loaded before that record";
    case 1:
      return "stops with message 1: the extension library is empty or no PE image and does "
             "not load";
    case -1:
      return "stops with exit code -1: the welcome text does not expand";
    default:
      return "";
  }
}

std::string IconText(const IconImage &icon) {
  return fmt::format("{}x{} ({}-bit)", icon.width, icon.height, icon.bitCount);
}

// Lists the package file's own resources. Missing or damaged resources end the block after one
// line, as none of the later fields would mean anything then.
std::string ResourceLines(const ResourceReport &r) {
  std::string out = "package file\n";
  // Two spaces and a 17-wide label put the value after 19 characters; the resources lines below
  // are spaced by hand to match.
  auto line = [&](const std::string &label, const std::string &text) {
    out += fmt::format("  {:<17}{}\n", label, text);
  };
  if (!r.present) return out + "  resources        none\n";
  if (!r.problem.empty())
    return out + "  resources        damaged: " + EscapedControls(r.problem) + "\n";
  std::vector<std::string> icons;
  for (const IconImage &icon : r.icons) icons.push_back(IconText(icon));
  line("icon", icons.empty() ? "none (Windows shows its default program icon)" : JoinNames(icons));
  if (r.hasVersion) {
    line("version", fmt::format("file {}, product {}", VersionText(r.version.fileVersion),
                                VersionText(r.version.productVersion)));
    // These go under the version line: the empty outer label indents them, and the key with its
    // colon is padded to 17 as well, so the quoted texts line up.
    for (const auto &[key, text] : r.version.strings)
      line("", fmt::format("{:<17}\"{}\"", EscapedControls(key) + ":", EscapedControls(text)));
  } else {
    // A missing version and a damaged one are told apart by whether a problem was noted.
    line("version", r.versionProblem.empty() ? "none" : "damaged: " + r.versionProblem);
  }
  // No manifest and a manifest without a level are different cases. In the second, the level's
  // text is left out and ExecutionLevelMeaning is asked about the empty level.
  if (!r.hasManifest)
    line("execution level",
         "no manifest: Windows may guess from a name like setup.exe that it "
         "must elevate");
  else
    line("execution level",
         (r.executionLevel.empty() ? "" : EscapedControls(r.executionLevel) + ": ") +
             ExecutionLevelMeaning(r.executionLevel));
  return out;
}

// Puts PackageBehaviour into words, roughly in the order of a run: question, pages, password,
// files, extension and follow-up.
std::string BehaviourLines(const PackageBehaviour &b, unsigned codePage) {
  std::string out = "what it does\n";
  auto line = [&](const char *label, const std::string &text) {
    out += fmt::format("  {:<17}{}\n", label, text);
  };
  if (b.startQuestion)
    line("start question", QuotedText(BytesOf(*b.startQuestion)) +
                               Decoded(*b.startQuestion, codePage) +
                               " (asked before anything else; not in a silent run)");
  // JoinNames takes strings, so the pages are converted first; an empty result stands for no
  // pages.
  std::string pages = JoinNames(std::vector<std::string>(b.pages.begin(), b.pages.end()));
  line("wizard pages", (pages.empty() ? "none" : pages) + " (none in a silent run, /S)");
  line("password",
       b.password ? "yes: asked on the password page; the segments are enciphered" : "no");
  // Built ahead of the files line because both of its outcomes end with it: the target is known
  // even when the files cannot be counted.
  std::string where = b.targetFolder ? "into " + QuotedText(BytesOf(*b.targetFolder)) +
                                           Decoded(*b.targetFolder, codePage)
                                     : "into the working folder (no TargetFolder)";
  where += b.keepFolders ? ", with their folders" : ", every file straight into it";
  line("files", b.filesKnown ? fmt::format("{} file{}, {} bytes expanded, {}", b.files,
                                           b.files == 1 ? "" : "s", b.expandedSize, where)
                             : "not known: the segments are enciphered (give --password-file) or "
                               "not cabinets; " +
                                   where);
  // Labels the first side file's line and leaves the label of the others empty, so that they read
  // as one group.
  bool first = true;
  for (const SideFileBehaviour &side : b.sideFiles) {
    std::string text = fmt::format("{}: {}, ", side.record, side.szdd ? "SZDD" : "plain");
    text += side.expands ? fmt::format("{} bytes expanded{}", side.expandedSize,
                                       side.richText ? " (rich text)" : "")
                         : "does not expand";
    line(first ? "side files" : "", text);
    first = false;
  }
  if (b.sideFiles.empty()) line("side files", "none");
  std::string hooks = b.hooks.empty() ? "no hooks" : "hooks " + JoinNames(b.hooks);
  line("extension", (b.extensionLibrary ? "library present; " : "no library; ") + hooks);
  // Shown only when something stops the start; a code of 0 adds no line.
  if (b.startupCode != 0) line("start-up", StartupLine(b.startupCode));
  // The empty case has to come first, since both other branches read through followUp.
  if (!b.followUp) {
    line("follow-up", "none");
  } else if (b.followUp->program) {
    // Uses LiteralText rather than QuotedText, so the command line appears as it would be typed,
    // without doubled escapes.
    line("follow-up", "program " + LiteralText(b.followUp->commandLine));
    line("", "(\"" + LiteralText(b.followUp->runCommand) +
                 "\" alone when the folder has no such file); waited for; started in " +
                 LiteralText(b.followUp->directory) + "; window " + b.followUp->show);
  } else {
    // A document is handed to the shell and not waited for, unlike a program. The arguments are
    // mentioned only when there are some.
    line("follow-up", "document " + LiteralText(b.followUp->path) + ", opened by the shell" +
                          (b.followUp->arguments.empty()
                               ? ""
                               : " with the arguments " + LiteralText(b.followUp->arguments)));
    line("", "in " + LiteralText(b.followUp->directory) + "; window " + b.followUp->show +
                 "; not waited for");
  }
  return out;
}
// What the uninstall companion will register and remove, from the install list.
std::string UninstallLines(const PackagedUninstall &u, unsigned codePage) {
  // Starts with the entry and its names, then gives the shortcuts, the removal and the package's
  // own follow-up.
  std::string out;
  auto line = [&](const char *label, const std::string &text) {
    out += fmt::format("  {:<17}{}\n", label, text);
  };
  // Shows install list texts like the package's records: quoted bytes, then the decoded form if
  // they are not plain ASCII.
  auto text = [&](const std::string &bytes) {
    return QuotedText(BytesOf(bytes)) + Decoded(bytes, codePage);
  };
  // With no list read, the reason is all there is to say, and u.list is not touched.
  if (!u.read) {
    line("uninstall", "satchel-uninstall.exe is the follow-up, but " + u.problem);
    return out;
  }
  const UninstallList &l = u.list;
  line("uninstall", "entry " + text(l.id) +
                        " under ...\\CurrentVersion\\Uninstall, in HKLM when "
                        "the package runs elevated, else in HKCU");
  // Version and publisher are optional in the list; an empty one drops out together with its
  // comma.
  line("", "name " + text(l.name) + (l.version.empty() ? "" : ", version " + text(l.version)) +
               (l.publisher.empty() ? "" : ", publisher " + text(l.publisher)));
  for (const UninstallShortcut &s : l.shortcuts)
    line("",
         fmt::format("{} shortcut {} to {}{}", s.desktop ? "desktop" : "Start-menu", text(s.name),
                     text(s.target), s.arguments.empty() ? "" : " with " + text(s.arguments)));
  line("", fmt::format("removal: the {} listed file{} that are as installed (size and CRC-32), "
                       "then the folders left empty",
                       l.files.size(), l.files.size() == 1 ? "" : "s"));
  // run is the follow-up the package would have had without the companion, which takes its place
  // and starts it afterwards.
  line("", l.run.empty() ? "no follow-up of the package's own after registering"
                         : "then runs the package's own follow-up " + text(l.run) +
                               (l.arguments.empty() ? "" : " with " + text(l.arguments)));
  return out;
}
}  // namespace

std::string TextReport(const std::string &name, const PackageContents &contents,
                       const std::optional<PackagedUninstall> &uninstall) {
  std::string out;
  out +=
      fmt::format("package              {} ({} bytes)\n", EscapedControls(name), contents.fileSize);
  out += fmt::format("image end (E)        {}\n", contents.imageEnd);
  // The settings block begins 4 bytes after the image end, so an end of 4096 gives 4100. The sum
  // is taken in 64 bits and cannot wrap near the 32-bit limit.
  out += fmt::format("settings length (L)  {} (block at {})\n", contents.settingsLength,
                     (uint64_t)contents.imageEnd + 4);
  out += fmt::format("segments             {}\n", contents.segments.size());
  // Looked up before the segments are listed, because the password decides how a segment that does
  // not read as a cabinet is described.
  bool password = false;
  for (const RecordRead &record : contents.records) password |= record.tag == kTagPasswordDigest;
  for (size_t i = 0; i < contents.segments.size(); i++) {
    const SegmentPlace &segment = contents.segments[i];
    // A deciphered segment is a cabinet again, but is still called enciphered, as that is how it
    // lies in the file. Without a readable cabinet, the password record is the sign that it is
    // enciphered.
    std::string holds = segment.cabinet
                            ? fmt::format(": {}cabinet, {} file{}, {} bytes expanded",
                                          segment.deciphered ? "enciphered " : "", segment.files,
                                          segment.files == 1 ? "" : "s", segment.expandedSize)
                        : password ? ": enciphered (the package has a password)"
                                   : ": not a cabinet";
    // Numbered from 1. The 11-wide number ends after 2 + 8 + 11 = 21 characters, level with the
    // values in the lines above.
    out += fmt::format("  segment {:<11}{} bytes at {}{}\n", i + 1, segment.size, segment.offset,
                       holds);
  }
  // The test keeps the difference above zero; a file that ends with its last segment gets no line.
  if (contents.fileSize > contents.segmentsEnd)
    out += fmt::format("after the segments   {} bytes the stub does not read (a signature?)\n",
                       contents.fileSize - contents.segmentsEnd);
  const unsigned codePage = PackageSettings(contents).CodePage();
  out += fmt::format("code page            {}{}\n", codePage,
                     codePage == kDefaultCodePage ? " (no CodePage record)" : "");
  out += fmt::format("records              {}, in block order\n", contents.records.size());
  for (const RecordRead &record : contents.records) out += RecordLine(record, codePage);
  out += ResourceLines(contents.resources);
  out += BehaviourLines(BehaviourOf(contents), codePage);
  if (uninstall) out += UninstallLines(*uninstall, codePage);
  return out;
}
