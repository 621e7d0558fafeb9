#include "payload_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <system_error>

#include "platform/code_page.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "platform/satchel_error.h"
#include "platform/windows_names.h"

namespace {
// Cabinet readers keep a name in 256 bytes with its terminator.
constexpr size_t kMaxStoredName = 255;
constexpr uint16_t kAttributeReadOnly = 0x01, kAttributeArchive = 0x20;

class Collector {
 public:
  Collector(PayloadScan &scan, unsigned codePage) : scan_(scan), codePage_(codePage) {}

  // Follows links, unlike Walk, so an argument that is a link to a folder is walked as that
  // folder. A file argument keeps only its last component, and a folder argument starts with no
  // parts, so its own name is not stored: build/app.exe becomes app.exe, while the folder build
  // holding bin/app.exe gives bin\app.exe.
  void Argument(const std::filesystem::path &path) {
    FileStatus status;
    if (std::error_code ec = StatusOf(path, true, &status))
      throw SatchelError(kExitIoError, fmt::format("the payload {} cannot be read: {}",
                                                   Quoted(path), ec.message()));
    switch (status.kind) {
      case FileKind::kMissing:
        throw SatchelError(
            kExitIoError,
            fmt::format("the payload {} does not exist{}", Quoted(path),
                        IsLink(path) ? " (a symbolic link that points nowhere)" : ""));
      case FileKind::kRegular:
        Add(path, {path.filename().u8string()}, status);
        return;
      case FileKind::kFolder:
        Walk(path, {});
        return;
      default:
        NotAFile(path);
    }
  }

  void Finish() {
    for (const std::string &folder : empty_)
      scan_.warnings.push_back(fmt::format(
          "the folder {} is empty; a cabinet cannot hold empty folders, so the package will not "
          "create it",
          Quoted(std::filesystem::u8path(folder))));
    if (clamped_ > 0)
      scan_.warnings.push_back(fmt::format(
          "{} file{} dated outside 1980..2107, which cabinets cannot store; stored with the "
          "nearest date they can",
          clamped_, clamped_ == 1 ? " is" : "s are"));
  }

 private:
  // Only chooses the wording of an error message, so a status that cannot be read simply counts as
  // no link.
  static bool IsLink(const std::filesystem::path &path) {
    FileStatus own;
    return !StatusOf(path, false, &own) && own.kind == FileKind::kLink;
  }

  [[noreturn]] static void NotAFile(const std::filesystem::path &path) {
    throw SatchelError(kExitBadInput,
                       fmt::format("the payload {} is not a regular file or folder (a FIFO, a "
                                   "socket or a device?); only files can go into a cabinet",
                                   Quoted(path)));
  }

  // Adds the files below folder; parts names folder relative to its argument.
  void Walk(const std::filesystem::path &folder, const std::vector<std::string> &parts) {
    // The listing is complete before any entry is handled. The iterator is gone by the time Walk
    // recurses, so nested folders do not each keep a directory open, and a listing that fails
    // halfway adds nothing from this folder.
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
      entries.push_back(it->path());
    if (ec)
      throw SatchelError(kExitIoError, fmt::format("the folder {} cannot be read: {}",
                                                   Quoted(folder), ec.message()));
    // Only a folder with no entries at all counts. If a holds nothing but an empty folder b, the
    // warning names b and not a.
    if (entries.empty()) empty_.push_back(folder.u8string());
    for (const std::filesystem::path &entry : entries) {
      std::vector<std::string> named = parts;
      named.push_back(entry.filename().u8string());
      FileStatus status;
      // Asks about the entry itself, not its target; otherwise a link to a folder would look like
      // a plain folder and be walked.
      if ((ec = StatusOf(entry, false, &status)))
        throw SatchelError(kExitIoError,
                           fmt::format("{} cannot be read: {}", Quoted(entry), ec.message()));
      if (status.kind == FileKind::kLink) {
        // A link to a file is packed as that file. Links to folders are refused rather than
        // followed: they can form loops, and they can reach far outside the folder given.
        if ((ec = StatusOf(entry, true, &status)))
          throw SatchelError(kExitIoError,
                             fmt::format("{} cannot be read: {}", Quoted(entry), ec.message()));
        if (status.kind == FileKind::kMissing)
          throw SatchelError(kExitIoError, fmt::format("{} is a symbolic link that points nowhere",
                                                       Quoted(entry)));
        if (status.kind == FileKind::kFolder)
          throw SatchelError(kExitBadInput,
                             fmt::format("{} is a symbolic link to a folder, which satchel does "
                                         "not follow; name the folder itself",
                                         Quoted(entry)));
      }
      if (status.kind == FileKind::kFolder)
        Walk(entry, named);
      else if (status.kind == FileKind::kRegular)
        Add(entry, named, status);
      else
        NotAFile(entry);
    }
  }

  static std::string Shown(const std::vector<std::string> &parts) {
    std::string out;
    for (const std::string &part : parts) out += (out.empty() ? "" : "/") + part;
    return out;
  }

  void Add(const std::filesystem::path &source, const std::vector<std::string> &parts,
           const FileStatus &status) {
    PayloadFile file;
    file.source = source;
    file.shownName = Shown(parts);
    for (const std::string &part : parts) {
      std::string ansi, why;
      char32_t missing = 0;
      if (codePage_ == kDefaultCodePage) {
        if (!Utf8ToWindows1252(part, &ansi, &why))
          throw SatchelError(kExitBadInput,
                             fmt::format("{} cannot be stored: in '{}', {}; the package's names "
                                         "must be in its code page, Windows-1252 unless "
                                         "--code-page names another",
                                         Quoted(source), file.shownName, why));
      } else if (!EncodeInCodePage(codePage_, part, &ansi, &missing)) {
        throw SatchelError(
            kExitBadInput,
            missing == 0xFFFFFFFF
                ? fmt::format("{} cannot be stored: '{}' is not valid UTF-8", Quoted(source),
                              file.shownName)
                : fmt::format("{} cannot be stored: in '{}', U+{:04X} has no code in code page "
                              "{}, the package's (--code-page)",
                              Quoted(source), file.shownName, (uint32_t)missing, codePage_));
      }
      // Checked in UTF-8: in a double-byte code page a character's second byte may be 0x5C or
      // 0x7C, and the characters Windows refuses are ASCII, which UTF-8 holds as they are.
      std::string problem = WindowsNameProblem(part);
      if (!problem.empty())
        throw SatchelError(kExitBadInput, fmt::format("{} cannot be stored: the name '{}' has {}",
                                                      Quoted(source), file.shownName, problem));
      file.storedName += (file.storedName.empty() ? "" : "\\") + ansi;
    }
    if (file.storedName.size() > kMaxStoredName)
      throw SatchelError(
          kExitBadInput,
          fmt::format("{} cannot be stored: its name '{}' has {} bytes; a cabinet "
                      "holds names of at most {}",
                      Quoted(source), file.shownName, file.storedName.size(), kMaxStoredName));
    file.size = status.size;
    bool clamped = false;
    DosDateTimeOf(status.modified, &file.dosDate, &file.dosTime, &clamped);
    clamped_ += clamped;
    file.attributes = kAttributeArchive | (status.readOnly ? kAttributeReadOnly : 0);
    file.device = status.device;
    file.inode = status.inode;
    scan_.files.push_back(std::move(file));
  }

  PayloadScan &scan_;
  unsigned codePage_;
  std::vector<std::string> empty_;
  size_t clamped_ = 0;
};

void CheckNamesApart(PayloadScan &scan, bool keepFolders, unsigned codePage) {
  std::vector<PayloadFile> &files = scan.files;
  for (size_t i = 1; i < files.size(); i++)
    if (files[i].storedName == files[i - 1].storedName)
      throw SatchelError(kExitBadInput, fmt::format("{} and {} would both be stored as '{}'",
                                                    Quoted(files[i - 1].source),
                                                    Quoted(files[i].source), files[i].shownName));

  // Windows compares names without case, and a file cannot share its name with a folder.
  std::map<std::string, const PayloadFile *> seen;
  std::map<std::string, const PayloadFile *> folders;
  for (const PayloadFile &file : files) {
    std::string key = FoldedCase(
        keepFolders ? file.storedName : StoredFilePart(file.storedName, codePage), codePage);
    auto [it, added] = seen.emplace(key, &file);
    if (!added)
      throw SatchelError(
          kExitBadInput,
          keepFolders
              ? fmt::format("'{}' and '{}' differ only in case; Windows takes them for one file",
                            it->second->shownName, file.shownName)
              : fmt::format("'{}' and '{}' would both land in the target folder as '{}' (the "
                            "package keeps no folders); give --keep-folders, or rename one",
                            it->second->shownName, file.shownName,
                            file.shownName.substr(file.shownName.rfind('/') + 1)));
    if (!keepFolders) continue;
    for (std::string folder = StoredFolderPart(file.storedName, codePage); !folder.empty();
         folder = StoredFolderPart(folder, codePage))
      folders.emplace(FoldedCase(folder, codePage), &file);
  }
  for (const auto &[folder, file] : folders) {
    auto clash = seen.find(folder);
    if (clash != seen.end())
      throw SatchelError(kExitBadInput,
                         fmt::format("'{}' is a file, and '{}' needs a folder of that name",
                                     clash->second->shownName, file->shownName));
  }
  if (!keepFolders)
    for (const PayloadFile &file : files)
      if (StoredNameParts(file.storedName, codePage).size() > 1) {
        scan.warnings.push_back(fmt::format(
            "files in folders (such as '{}') are stored with their folder, but without "
            "--keep-folders the package puts every file straight into the target folder",
            file.shownName));
        break;
      }
}
}  // namespace

// The date packs the years since 1980 into seven bits, which is why 2107 (1980 + 127) is the last,
// above four bits of month and five of day. The time packs hours, minutes and halved seconds. For
// 2024-05-17 13:45:31 the date is 44 << 9 | 5 << 5 | 17 = 0x58B1 and the time 13 << 11 | 45 << 5 |
// 15 = 0x6DAF.
void DosDateTimeOf(int64_t seconds, uint16_t *date, uint16_t *time, bool *clamped) {
  LocalTime t{};
  bool known = ToLocalTime(seconds, &t);
  *clamped = !known || t.year < 1980 || t.year > 2107;
  if (*clamped) {
    // If the conversion failed there is no year to go by, so the sign of seconds picks the end of
    // the range: positive goes to 2107, zero or negative to 1980.
    bool late = known ? t.year > 2107 : seconds > 0;
    t = late ? LocalTime{2107, 12, 31, 23, 59, 58} : LocalTime{1980, 1, 1, 0, 0, 0};
  }
  *date = (uint16_t)(((t.year - 1980) << 9) | (t.month << 5) | t.day);
  *time = (uint16_t)((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

PayloadScan CollectPayload(const std::vector<std::filesystem::path> &arguments, bool keepFolders,
                           unsigned codePage) {
  PayloadScan scan;
  Collector collector(scan, codePage);
  for (const std::filesystem::path &argument : arguments) collector.Argument(argument);
  collector.Finish();
  std::sort(scan.files.begin(), scan.files.end(),
            [](const PayloadFile &a, const PayloadFile &b) { return a.storedName < b.storedName; });
  CheckNamesApart(scan, keepFolders, codePage);
  return scan;
}
