#include "extract_command.h"

#include <fmt/format.h>

#include <cstring>
#include <optional>

#include "extract_plan.h"
#include "package/package_password.h"
#include "package/package_reader.h"
#include "package/package_settings.h"
#include "package/progress.h"
#include "package/record_description.h"
#include "package/segment_cabinets.h"
#include "package/side_file_expand.h"
#include "package_format.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "platform/satchel_error.h"
#include "platform/windows_names.h"

namespace {
const char kExtractFooter[] =
    "Writes the files of every segment, in stored order, into DIR as the stub would lay them\n"
    "out in its target folder: with their folders only when the package keeps them\n"
    "(--keep-folders), names made safe by the stub's own rule (no '..', drive, device name,\n"
    "stream colon or trailing dot survives) and turned from Windows-1252 into UTF-8, the\n"
    "modification times as stored (MS-DOS local time, read in this machine's time zone: TZ),\n"
    "read-only files without write permission. Names that differ only in case are one file, as\n"
    "on Windows: a later file replaces an earlier one, as the stub's silent run (/S) does. A file\n"
    "the stub would not write is skipped with a warning. The side files, expanded, go to\n"
    "DIR/.satchel/: language.ini, welcome.txt (welcome.rtf for rich text), extension.dll.\n"
    "\n"
    "DIR defaults to the package's name without .exe, in the current folder. DIR may exist\n"
    "only if it is empty, unless --force. No name is written outside DIR, and a symbolic link\n"
    "found inside it is never followed. A package with a password needs --password-file; with\n"
    "a wrong password nothing is written.\n"
    "\n"
    "Examples:\n"
    "  satchel extract setup.exe --list\n"
    "  satchel extract setup.exe -d unpacked --password-file setup.pw\n"
    "Exit codes: 0 extracted, 1 a file could not be read or written, 2 an option refused\n"
    "(wrong or missing password, DIR not empty), 3 not a package, 4 a damaged package.";

constexpr uint16_t kAttributeReadOnly = 0x01;

// The folder below DIR that takes the side files.
const char kSideFolder[] = ".satchel";

// One side file ready to be written below kSideFolder. A non-empty expanded.error means there are
// no usable bytes; the entry is still kept so that the list and the warnings can name it.
struct SideFileOut {
  std::string name;
  ExpandedSideFile expanded;
};

// The two vectors run in parallel: plans[i] belongs to entries[i], and i is also the index by
// which SegmentCabinets is asked for the file. Adding to, dropping from or sorting one alone would
// write files under the wrong names.
struct Segment {
  std::vector<CabinetEntry> entries;
  std::vector<PlannedFile> plans;
};

std::string Plural(uint64_t n, const char *word) {
  return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s");
}

// The size is tested first, so that data shorter than the prefix is not read past its end.
bool StartsWith(const std::vector<uint8_t> &data, const uint8_t *prefix, size_t n) {
  return data.size() >= n && std::memcmp(data.data(), prefix, n) == 0;
}

// Expands the side files the settings hold, in the fixed order of kSides. A tag without data gives
// no entry, while data that do not expand give one that carries the error.
std::vector<SideFileOut> SideFiles(const PackageSettings &settings) {
  std::vector<SideFileOut> out;
  const struct {
    uint8_t tag;
    const char *name;
  } kSides[] = {{kTagLanguageFile, "language.ini"},
                {kTagWelcomeText, "welcome.txt"},
                {kTagExtensionLibrary, "extension.dll"}};
  for (const auto &side : kSides) {
    const std::vector<uint8_t> *data = settings.Data(side.tag);
    if (!data) continue;
    SideFileOut file{side.name, ExpandSideFileData(*data)};
    // The signature is looked for in the expanded bytes, because compressed data would hide it.
    if (side.tag == kTagWelcomeText &&
        StartsWith(file.expanded.bytes, kRichTextSignature, sizeof kRichTextSignature))
      file.name = "welcome.rtf";
    out.push_back(std::move(file));
  }
  return out;
}

// The moment a DOS date and time name in this machine's time zone; false for a date Windows'
// DosDateTimeToFileTime refuses, for which the stub leaves the file's time as it is.
bool ModifiedTimeOf(uint16_t date, uint16_t time, int64_t *seconds) {
  // The date packs 7 bits of years since 1980, 4 of month and 5 of day; the time packs 5 bits of
  // hour, 6 of minute and 5 of two-second steps. So 0x585D is 44, 2, 29, or 2024-02-29, and 0x6DAF
  // is 13, 45, 15, or 13:45:30.
  LocalTime t{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
              time >> 11,         (time >> 5) & 0x3F, (time & 0x1F) * 2};
  // February has 29 here; the leap year test below takes the day back in other years.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The bit fields can hold more than a clock or calendar does: month 0 to 15, hour up to 31,
  // minute up to 63, second up to 62. The month must be tested before the day, as it indexes
  // kDays.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1] || t.hour > 23 ||
      t.minute > 59 || t.second > 59)
    return false;
  // Seven bits of year reach 2107, so the century rule does matter: 2100 is no leap year.
  bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  if (t.month == 2 && t.day == 29 && !leap) return false;
  return FromLocalTime(t, seconds);
}

// Shows the fields as stored, without checking them, so that a warning can quote a time that is no
// date: zero for both gives 1980-00-00 00:00:00. Fields in range fill the 19 columns PrintList
// sets aside.
std::string ShownTime(uint16_t date, uint16_t time) {
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", 1980 + (date >> 9), (date >> 5) & 0x0F,
                     date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
}

std::string FoldedFirstPart(const PlannedFile &plan) {
  return plan.parts.empty() ? "" : FoldedUtf8(plan.parts[0]);
}

std::filesystem::path DefaultFolder(const std::string &package) {
  std::string name = std::filesystem::u8path(package).filename().u8string();
  if (name.size() > 4 && FoldedUtf8(name.substr(name.size() - 4)) == ".EXE")
    return std::filesystem::u8path(name.substr(0, name.size() - 4));
  return std::filesystem::u8path(name + ".extracted");
}

void Warn(const std::string &text) { fmt::print(stderr, "satchel: warning: {}\n", text); }

// Lists skipped files with their reason but leaves them out of the totals. A file that a later one
// replaces still counts, as both are written in turn.
void PrintList(const std::vector<Segment> &segments, const std::vector<SideFileOut> &sides) {
  uint64_t files = 0, bytes = 0;
  fmt::print("{:>10}  {:<19}  {}\n", "size", "modified", "name");
  for (const Segment &segment : segments)
    for (size_t i = 0; i < segment.entries.size(); i++) {
      const CabinetEntry &entry = segment.entries[i];
      const PlannedFile &plan = segment.plans[i];
      std::string name =
          plan.write ? plan.shown : fmt::format("({} skipped: {})", plan.shown, plan.note);
      if (plan.write && (entry.attributes & kAttributeReadOnly)) name += " (read-only)";
      if (plan.replaces) name += " (replaces the one before)";
      // The escaping runs over the finished text, so it covers the stored name and the note alike.
      fmt::print("{:>10}  {:<19}  {}\n", entry.size, ShownTime(entry.dosDate, entry.dosTime),
                 EscapedControls(name));
      if (plan.write) files++, bytes += entry.size;
    }
  // Side files carry no stored time, hence the dash; the size shown is the expanded one.
  for (const SideFileOut &side : sides)
    fmt::print("{:>10}  {:<19}  {}/{}{}\n", side.expanded.bytes.size(), "-", kSideFolder, side.name,
               side.expanded.error.empty() ? "" : " (does not expand)");
  fmt::print("{}, {} bytes\n", Plural(files, "file"), bytes);
}
// Every cabinet read and every name decided, before anything is written.
std::vector<Segment> PlanSegments(SegmentCabinets &cabinets, size_t count, bool keepFolders,
                                  unsigned codePage) {
  // One planner serves all segments, because it remembers the names given so far: a file in
  // segment 2 can replace, or clash with, one from segment 1.
  ExtractPlanner planner(keepFolders, codePage);
  std::vector<Segment> segments(count);
  // Segments are numbered from 1 for SegmentCabinets and in messages, but from 0 in the vector.
  for (uint32_t k = 1; k <= count; k++) {
    Segment &segment = segments[k - 1];
    segment.entries = cabinets.Open(k);
    for (const CabinetEntry &entry : segment.entries) segment.plans.push_back(planner.Plan(entry));
  }
  // This pass leaves no cabinet open; WriteFiles opens each segment again from the first.
  cabinets.Close();
  return segments;
}

bool ClashesWithSideFiles(const std::vector<Segment> &segments) {
  for (const Segment &segment : segments)
    for (const PlannedFile &plan : segment.plans)
      if (plan.write && FoldedFirstPart(plan) == FoldedUtf8(kSideFolder)) return true;
  return false;
}

// What the plan already knows is said before the files are written (and a progress bar drawn).
void WarnAboutPlan(const std::vector<Segment> &segments) {
  for (uint32_t k = 1; k <= segments.size(); k++)
    for (size_t i = 0; i < segments[k - 1].entries.size(); i++) {
      const CabinetEntry &entry = segments[k - 1].entries[i];
      const PlannedFile &plan = segments[k - 1].plans[i];
      const std::string shown = EscapedControls(plan.shown);
      int64_t modified = 0;
      // A skipped file gets this one warning. A written file can get two, for replacing an earlier
      // file and for a stored time that is no date.
      if (!plan.write)
        Warn(fmt::format("segment {}: {} skipped: {}", k, shown, plan.note));
      else if (plan.replaces)
        Warn(fmt::format("{} {}", shown, plan.note));
      if (plan.write && !ModifiedTimeOf(entry.dosDate, entry.dosTime, &modified))
        Warn(fmt::format("{}: its stored time {} is no date; the stub leaves the time alone too",
                         shown, ShownTime(entry.dosDate, entry.dosTime)));
    }
}

// The folder the files go to, and the files written into it.
class Unpacker {
 public:
  // Only notes the folder. Open must come before WriteFiles and WriteSideFiles, since both create
  // their files through the tree it opens.
  Unpacker(const std::filesystem::path &folder, bool verbose)
      : folder_(folder), verbose_(verbose) {}

  // Opens (or makes) the folder; refuses one that is not empty unless force. inputs are the
  // files of this run that no output may replace.
  void Open(bool force, const std::vector<std::filesystem::path> &inputs) {
    bool empty = true;
    if (std::error_code ec = tree_.Open(folder_, &empty))
      throw SatchelError(kExitIoError, fmt::format("cannot make or open the folder {}: {}",
                                                   Quoted(folder_), ec.message()));
    // Inputs are marked by device and inode, not by path, so an output that reaches the same file
    // by another name is caught as well. An input that has no status or is no regular file is
    // passed over.
    for (const std::filesystem::path &input : inputs) {
      FileStatus status;
      if (!StatusOf(input, true, &status) && status.kind == FileKind::kRegular)
        tree_.Protect(status.device, status.inode);
    }
    // Asked only after the folder is open, since opening is what tells whether it is empty. A
    // folder made just now is empty and passes without --force.
    if (!empty && !force)
      throw SatchelError(kExitBadInput,
                         fmt::format("the folder {} is not empty; give another with -d, or --force "
                                     "to write into it (files of the same names are replaced)",
                                     Quoted(folder_)));
  }

  // Writes the planned files of every segment; returns their count and adds their bytes.
  uint64_t WriteFiles(SegmentCabinets &cabinets, const std::vector<Segment> &segments,
                      Progress *progress, uint64_t *bytes) {
    uint64_t files = 0;
    for (uint32_t k = 1; k <= segments.size(); k++) {
      const Segment &segment = segments[k - 1];
      // The plan's indexes hold only if this yields the entries in the order PlanSegments saw, so
      // the cabinets must come from the same package and password.
      cabinets.Open(k);
      // Progress counts segments from 0, unlike Open.
      if (progress) progress->SegmentStarted(k - 1, segment.entries.size(), 0);
      for (size_t i = 0; i < segment.entries.size(); i++) {
        const PlannedFile &plan = segment.plans[i];
        // The stub's own stops come first, also for a file whose name it would skip.
        // A file continued from the segment before was written with it.
        if (!cabinets.CheckBeforeWriting(i, EscapedControls(plan.shown)) || !plan.write) continue;
        WriteFile(cabinets, i, segment.entries[i], plan);
        // The bar moves by whole files, once each is closed, in the same expanded sizes that Run
        // adds up for its total.
        if (progress) progress->Advance(segment.entries[i].size);
        files++, *bytes += segment.entries[i].size;
      }
    }
    cabinets.Close();
    return files;
  }

  // Writes the side files that expand; returns how many.
  size_t WriteSideFiles(const std::vector<SideFileOut> &sides) {
    size_t written = 0;
    for (const SideFileOut &side : sides) {
      const std::string shown = fmt::format("{}/{}", kSideFolder, side.name);
      if (!side.expanded.error.empty()) {
        Warn(fmt::format("{} is left out: its SZDD data do not expand ({}), nor would the stub's",
                         shown, side.expanded.error));
        continue;
      }
      NativeFile file;
      Create({kSideFolder, side.name}, shown, &file);
      std::error_code ec = file.WriteAt(0, side.expanded.bytes.data(), side.expanded.bytes.size());
      Finish(&file, ec, shown);
      if (verbose_) fmt::print("{}\n", shown);
      written++;
    }
    return written;
  }

 private:
  // Opens an output below the folder, or throws a message that names the very part that failed.
  // The caller passes shown unescaped or free of control characters, as it is escaped here.
  void Create(const std::vector<std::string> &parts, const std::string &shown, NativeFile *file) {
    size_t failed = 0;
    std::error_code ec = tree_.CreateOutput(parts, file, &failed);
    if (!ec) return;
    std::string where;
    // failed is the index of the part that could not be made, and the path is rebuilt up to and
    // including it: parts a, b, c.txt with failed 1 give a/b. The second bound keeps the loop
    // inside parts whatever index comes back.
    for (size_t i = 0; i <= failed && i < parts.size(); i++) where += (i ? "/" : "") + parts[i];
    std::string why = ec == std::errc::too_many_symbolic_link_levels
                          ? "it is a symbolic link, which satchel extract does not follow"
                      : ec == std::errc::device_or_resource_busy
                          ? "it is the package or the password file, which is not replaced"
                          : ec.message();
    throw SatchelError(kExitIoError,
                       fmt::format("cannot write {}: {}: {}", EscapedControls(shown),
                                   Quoted(folder_ / std::filesystem::u8path(where)), why));
  }

  // The file written whole (no error so far) takes its name; else, or when that fails, it is
  // removed and the file that had the name stays.
  void Finish(NativeFile *file, std::error_code ec, const std::string &shown) {
    if (ec)
      tree_.DiscardOutput(file);
    else
      ec = tree_.CommitOutput(file);
    if (ec)
      throw SatchelError(kExitIoError, fmt::format("cannot write {}: {}", shown, ec.message()));
  }

  void WriteFile(SegmentCabinets &cabinets, size_t i, const CabinetEntry &entry,
                 const PlannedFile &plan) {
    const std::string shown = EscapedControls(plan.shown);
    NativeFile file;
    Create(plan.parts, plan.shown, &file);
    try {
      cabinets.Extract(i, file, shown);
    } catch (...) {
      // Half a file would pass for the whole one, and the old one is kept.
      tree_.DiscardOutput(&file);
      throw;
    }
    int64_t modified = 0;
    std::error_code ec;
    if (ModifiedTimeOf(entry.dosDate, entry.dosTime, &modified)) ec = file.SetModified(modified);
    if (!ec && (entry.attributes & kAttributeReadOnly)) ec = file.SetReadOnly(true);
    Finish(&file, ec, shown);
    if (verbose_) fmt::print("{}\n", shown);
  }

  std::filesystem::path folder_;
  bool verbose_;
  // Both kinds of output go through this one tree, which holds the opened folder and the protected
  // inputs.
  OutputTree tree_;
};
}  // namespace

// CLI11 keeps references to the members bound here and fills them while parsing. The option
// pointers are kept so that Run can tell an option that was not given from one given an empty
// value.
ExtractCommand::ExtractCommand(CLI::App &app) {
  command_ = app.add_subcommand("extract",
                                "Unpack a package here, as its stub would lay it out on Windows");
  command_->footer(kExtractFooter);
  command_->add_option("PACKAGE", package_, "Package file to unpack")
      ->required()
      ->type_name("FILE");
  folderOption_ = command_
                      ->add_option("-d,--directory", folder_,
                                   "Folder to write into (default: the package's name without "
                                   ".exe)")
                      ->type_name("DIR");
  passwordOption_ = command_
                        ->add_option("--password-file", passwordFile_,
                                     "The package's password, on the first line of FILE")
                        ->type_name("FILE");
  command_->add_flag("--list", list_,
                     "Print the files (size, time, name as written); write nothing");
  command_->add_flag(
      "--force", force_,
      "Write into DIR even if it is not empty; files of the same names are replaced");
  command_->add_flag(
      "--no-side-files", noSideFiles_,
      "Leave out the side files (DIR/.satchel/), e.g. when the payload has a .satchel "
      "folder of its own");
  command_->add_flag("-q,--quiet", quiet_,
                     "No progress bar and no summary line; warnings and errors stay");
  command_->add_flag("-v,--verbose", verbose_, "Print each file as it is written");
}

int ExtractCommand::Run() {
  if (quiet_ && verbose_) throw SatchelError(kExitBadInput, "give -q or -v, not both");
  const std::filesystem::path path = std::filesystem::u8path(package_);
  const PackageContents contents = ReadPackage(path);
  const PackageSettings settings(contents);
  if (!settings.Has(kTagPasswordDigest) && passwordOption_->count() > 0)
    Warn("the package has no password; --password-file is not used");
  if (settings.Has(kTagPasswordDigest) && passwordOption_->count() == 0)
    throw SatchelError(kExitBadInput,
                       "the package asks for a password: give it on the first line "
                       "of a file with --password-file FILE");
  const std::string password =
      passwordOption_->count() > 0 ? PackagePassword(settings, passwordFile_) : "";
  std::vector<SideFileOut> sides;
  if (!noSideFiles_) sides = SideFiles(settings);

  InputFile package(path, "the package");
  SegmentCabinets cabinets(package, contents.segments, password);
  const std::vector<Segment> segments = PlanSegments(cabinets, contents.segments.size(),
                                                     settings.KeepsFolders(), settings.CodePage());
  if (list_) {
    PrintList(segments, sides);
    return kExitOk;
  }
  if (!sides.empty() && ClashesWithSideFiles(segments))
    throw SatchelError(kExitBadInput,
                       fmt::format("the package has files in {0}/, where satchel extract puts the "
                                   "side files; give --no-side-files to leave those out",
                                   kSideFolder));

  const std::filesystem::path folder =
      folderOption_->count() > 0 ? std::filesystem::u8path(folder_) : DefaultFolder(package_);
  if (folder.empty()) throw SatchelError(kExitBadInput, "-d: the folder name is empty");
  Unpacker unpacker(folder, verbose_);
  std::vector<std::filesystem::path> inputs = {path};
  if (!passwordFile_.empty()) inputs.push_back(std::filesystem::u8path(passwordFile_));
  unpacker.Open(force_, inputs);
  WarnAboutPlan(segments);

  // A bar on a terminal, as pack draws one; nothing where standard error is a file or a pipe.
  uint64_t total = 0;
  for (const Segment &segment : segments)
    for (size_t i = 0; i < segment.entries.size(); i++)
      if (segment.plans[i].write) total += segment.entries[i].size;
  std::optional<Progress> progress;
  if (!quiet_ && !verbose_ && StandardErrorIsTerminal())
    progress.emplace(false, total, segments.size());
  uint64_t bytes = 0, files = 0;
  try {
    files = unpacker.WriteFiles(cabinets, segments, progress ? &*progress : nullptr, &bytes);
  } catch (...) {
    if (progress) progress->Finish();
    throw;
  }
  if (progress) progress->Finish();
  const size_t sideFiles = unpacker.WriteSideFiles(sides);
  if (!quiet_)
    fmt::print("satchel: extracted {} ({} bytes){} into {}\n", Plural(files, "file"), bytes,
               sideFiles == 0 ? "" : fmt::format(" and {}", Plural(sideFiles, "side file")),
               Quoted(folder));
  return kExitOk;
}
