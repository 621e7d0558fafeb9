#include "pack_uninstall.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>

#include "image/stub_image.h"
#include "option_values.h"
#include "package/payload_files.h"
#include "package_format.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "platform/satchel_error.h"
#include "platform/windows_names.h"

namespace {
// Characters allowed in an id besides ASCII letters and digits; used both by the filter and in the
// message that explains a refusal.
const char kAppIdCharacters[] = "._-+{}";
// The keys that only the companion uses.
const char *const kUninstallKeys[] = {"shortcut", "desktop_shortcut", "publisher", "app_id"};

// Being noreturn, it lets the callers go on after a failed check without an else or a return.
[[noreturn]] void Refuse(const std::string &message) { throw SatchelError(kExitBadInput, message); }

// Treats an entry that is present but not given like a missing one. The pointer leads into the map
// and holds only while that entry exists.
const OptionValue *Find(const PackValues &values, const char *key) {
  auto it = values.find(key);
  return it != values.end() && it->second.given ? &it->second : nullptr;
}

// Names the source of a value for messages: the recorded origin if there is one, else the option
// spelled from the key.
std::string Origin(const PackValues &values, const char *key) {
  const OptionValue *value = Find(values, key);
  return value && !value->origin.empty() ? value->origin : LongOptionName(key);
}

// The first of the keys given, as text; "" when none is.
std::string FirstGiven(const PackValues &values, std::initializer_list<const char *> keys,
                       const char **which) {
  // The order of the keys is their precedence. A key given with an empty text still wins, so
  // callers must test which, not the text, to learn whether anything was given.
  for (const char *key : keys)
    if (const OptionValue *value = Find(values, key)) {
      *which = key;
      return value->text;
    }
  *which = nullptr;
  return "";
}

// A text for the list: in the code page, on one line (the list has a line per field).
std::string ListText(const PackValues &values, const CodePageText &inCodePage, const char *key,
                     const std::string &text) {
  // The check runs on the converted bytes, as these are what the list will hold.
  std::string bytes = inCodePage(key, text);
  if (bytes.find_first_of("\t\r\n") != std::string::npos)
    Refuse(fmt::format("{}: a tab or a line break cannot go into the uninstall entry",
                       Origin(values, key)));
  return bytes;
}

// Whether Windows takes a and b (bytes of codePage) for one name.
bool SameFileName(const std::string &a, const std::string &b, unsigned codePage) {
  return FoldedCase(a, codePage) == FoldedCase(b, codePage);
}

// The name a stored file gets in the target folder: without --keep-folders the stub puts every
// file straight into it.
std::string InstalledName(const std::string &stored, bool keepFolders, unsigned codePage) {
  return keepFolders ? stored : StoredFilePart(stored, codePage);
}

uint32_t FileCrc(const PayloadFile &file) {
  InputFile input(file.source, "the payload file");
  // Reads in blocks of 1 MiB, so a large file need not fit into memory.
  std::vector<uint8_t> buffer(1 << 20);
  uLong crc = crc32(0, nullptr, 0);
  // Advances by what was really read, since a read may return less than the buffer holds. An empty
  // file skips the loop and keeps zlib's starting value, 0.
  for (uint64_t at = 0; at < file.size;) {
    uint32_t got = input.ReadAt(at, buffer.data(), (uint32_t)buffer.size());
    // Nothing left to read before the recorded size means that the file has shrunk since it was
    // scanned; without this test the loop would never end.
    if (got == 0)
      throw SatchelError(kExitIoError, fmt::format("the payload file {} changed while it was "
                                                   "packed; pack again when nothing writes to it",
                                                   Quoted(file.source)));
    crc = crc32(crc, buffer.data(), got);
    at += got;
  }
  return (uint32_t)crc;
}

// The shortcuts of one option, each to a file the package installs.
void AddShortcuts(const PackValues &values, const CodePageText &inCodePage, const char *key,
                  bool desktop, const std::vector<std::string> &installed, unsigned codePage,
                  UninstallList &list) {
  const OptionValue *value = Find(values, key);
  if (!value) return;
  for (const std::string &text : value->list) {
    UninstallShortcut shortcut;
    if (!ParseShortcut(text, &shortcut))
      Refuse(
          fmt::format("{}: '{}' is no shortcut; write NAME=FILE or NAME=FILE,ARGUMENTS "
                      "(a [[{}]] table has name, target and arguments)",
                      Origin(values, key), text, key));
    shortcut.desktop = desktop;
    // The name is checked as given: in its code page a second byte may be a backslash.
    const std::string given = shortcut.name, problem = WindowsNameProblem(given);
    if (!problem.empty())
      Refuse(fmt::format("{}: the shortcut name '{}' cannot be a file name: {}",
                         Origin(values, key), given, problem));
    shortcut.name = ListText(values, inCodePage, key, shortcut.name);
    shortcut.arguments = ListText(values, inCodePage, key, shortcut.arguments);
    std::string target = ListText(values, inCodePage, key, shortcut.target);
    // A slash is below 0x40, so never the second byte of a character.
    std::replace(target.begin(), target.end(), '/', '\\');
    auto found = std::find_if(installed.begin(), installed.end(), [&](const std::string &name) {
      return SameFileName(name, target, codePage);
    });
    if (found == installed.end())
      Refuse(
          fmt::format("{}: '{}' is not among the files the package installs (by the names they "
                      "get in the target folder: with their folders only with --keep-folders)",
                      Origin(values, key), shortcut.target));
    shortcut.target = *found;
    for (const UninstallShortcut &other : list.shortcuts)
      if (other.desktop == desktop && SameFileName(other.name, shortcut.name, codePage))
        Refuse(fmt::format("{}: two shortcuts named '{}'", Origin(values, key), given));
    list.shortcuts.push_back(shortcut);
  }
}

// The system's own folders by the names Windows gives them on its drive, 32-bit and 64-bit
// views alike, and the folder variables' subfolders that are such folders (%1%\Common Files is
// %2% on 32-bit Windows and Program Files (x86)\Common Files on 64-bit Windows), lower case.
const char *const kSystemFolders[] = {"windows",
                                      "windows\\system32",
                                      "windows\\syswow64",
                                      "program files",
                                      "program files\\common files",
                                      "program files (x86)",
                                      "program files (x86)\\common files",
                                      "programdata",
                                      "users",
                                      "users\\public"};
const char *const kSystemSubfolders[] = {"%1%\\common files", "%1\\common files", "%3%\\system32",
                                         "%3\\system32",      "%3%\\syswow64",    "%3\\syswow64"};

// A target folder that is a folder variable alone, a drive or share root, or one of the
// system's own folders: the install folder would be a folder of the system, which the companion
// refuses to remove anything from.
bool IsSharedFolder(std::string target) {
  // As the stub reads it: runs of backslashes halved (a doubled one is taken as one here).
  std::string folded;
  for (char c : target)
    if (c != '\\' || folded.empty() || folded.back() != '\\')
      folded += c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
  while (!folded.empty() && folded.back() == '\\') folded.pop_back();
  for (const char *name : kSystemSubfolders)
    if (folded == name) return true;
  const bool onDrive = folded.size() > 3 && folded[1] == ':' && folded[2] == '\\';
  for (const char *name : kSystemFolders)
    if (onDrive && folded.compare(3, std::string::npos, name) == 0) return true;
  while (!target.empty() && target.back() == '\\') target.pop_back();
  if (target.size() == 2 && target[1] == ':') return true;
  if (target.size() >= 2 && target[0] == '%' && target[1] >= '0' && target[1] <= '9')
    return target.size() == 2 || (target.size() == 3 && target[2] == '%');
  if (target.rfind("\\\\", 0) == 0) return std::count(target.begin(), target.end(), '\\') <= 3;
  return false;
}
}  // namespace

bool ParseShortcut(const std::string &text, UninstallShortcut *shortcut) {
  size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  // Searching from behind the equals sign lets the name contain a comma. Only the first comma
  // after it splits: "Tool=bin/tool.exe,-a,b" gives the target "bin/tool.exe" and the arguments
  // "-a,b".
  size_t comma = text.find(',', equals + 1);
  shortcut->name = text.substr(0, equals);
  shortcut->target =
      text.substr(equals + 1, comma == std::string::npos ? std::string::npos : comma - equals - 1);
  shortcut->arguments = comma == std::string::npos ? "" : text.substr(comma + 1);
  // On an empty target the fields have already been written, so the caller must not use them after
  // false.
  return !shortcut->target.empty();
}

// Drops other characters instead of replacing them: "My App 2.0" becomes "MyApp2.0". A title
// without any allowed character gives an empty id, which the caller has to handle.
std::string AppIdFromTitle(const std::string &title) {
  std::string id;
  for (char c : title)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        (c && std::string(kAppIdCharacters).find(c) != std::string::npos))
      id += c;
  return id.substr(0, 200);
}

// An id is valid when the filter leaves it unchanged, which tests characters and length at once:
// one of 201 characters is cut to 200 and no longer matches.
bool IsAppId(const std::string &id) { return !id.empty() && AppIdFromTitle(id) == id; }

std::filesystem::path CompanionPath() {
  const std::vector<std::filesystem::path> candidates = ShippedFileCandidates(kCompanionName);
  // The first candidate found wins, so the order of the candidates is their precedence.
  for (const std::filesystem::path &candidate : candidates) {
    FileStatus status;
    if (!StatusOf(candidate, true, &status) && status.kind != FileKind::kMissing) return candidate;
  }
  std::string places;
  for (const std::filesystem::path &candidate : candidates)
    places += (places.empty() ? "neither " : " nor ") + Quoted(candidate);
  throw SatchelError(kExitIoError,
                     fmt::format("--uninstall: no {}: {} exists; it comes with satchel, beside "
                                 "the stub",
                                 kCompanionName, places.empty() ? "no place to look" : places));
}

void AddUninstall(const PackValues &values, const CodePageText &inCodePage, PackageParts &parts,
                  std::vector<std::filesystem::path> &inputs, unsigned codePage) {
  const OptionValue *uninstall = Find(values, "uninstall");
  if (!uninstall || !uninstall->flag) {
    for (const char *key : kUninstallKeys)
      if (Find(values, key))
        Refuse(
            fmt::format("{} goes into the uninstall entry, which only --uninstall makes; give "
                        "--uninstall too (uninstall = true in a manifest)",
                        Origin(values, key)));
    return;
  }
  const OptionValue *target = Find(values, "target_folder");
  if (!target)
    Refuse(
        "--uninstall needs --target-folder: without one the stub extracts into its working "
        "folder and deletes the files at the end");
  if (IsSharedFolder(target->text))
    Refuse(
        fmt::format("{}: '{}' is a folder of the system or a whole drive, from which the "
                    "companion removes nothing; name a folder of the program's own, such as "
                    "'{}\\Program'",
                    Origin(values, "target_folder"), target->text,
                    target->text.substr(0, target->text.find_last_not_of('\\') + 1)));
  const bool keepFolders = Find(values, "keep_folders") && Find(values, "keep_folders")->flag;

  UninstallList list;
  const char *which = nullptr;
  std::string name = FirstGiven(values, {"product_name", "title"}, &which);
  if (!which || name.empty())
    Refuse("--uninstall needs --title or --product-name: the name Apps shows for the program");
  list.name = ListText(values, inCodePage, which, name);
  std::string id = FirstGiven(values, {"app_id"}, &which);
  if (which && !IsAppId(id))
    Refuse(
        fmt::format("{}: '{}' cannot name the uninstall entry; give 1 to 200 ASCII letters, "
                    "digits and {}",
                    Origin(values, "app_id"), id, kAppIdCharacters));
  if (!which) {
    const char *from = nullptr;
    id = AppIdFromTitle(FirstGiven(values, {"title", "product_name"}, &from));
    if (id.empty())
      Refuse(
          fmt::format("{} has no ASCII letters or digits to name the uninstall entry by; give "
                      "--app-id",
                      Origin(values, from)));
  }
  list.id = id;
  std::string version = FirstGiven(values, {"product_version", "file_version"}, &which);
  if (which) {
    list.version = ListText(values, inCodePage, which, version);
  } else if (const OptionValue *number = Find(values, "version_number")) {
    uint8_t v = ParseByteValue(Origin(values, "version_number"), number->text);
    list.version = fmt::format("{}.{}", v / 10, v % 10);
  }
  std::string publisher = FirstGiven(values, {"publisher", "company"}, &which);
  if (which) list.publisher = ListText(values, inCodePage, which, publisher);
  if (parts.records.count(kTagRunCommand)) {
    const std::vector<uint8_t> &run = parts.records[kTagRunCommand].data;
    list.run.assign(run.begin(), run.end());
  }
  if (parts.records.count(kTagRunArguments)) {
    const std::vector<uint8_t> &arguments = parts.records[kTagRunArguments].data;
    list.arguments.assign(arguments.begin(), arguments.end());
  }
  if ((list.run + list.arguments).find_first_of("\t\r\n") != std::string::npos)
    Refuse(
        "--run-command and --run-arguments go into the uninstall list, which holds no tab or "
        "line break");

  std::vector<std::string> installed;
  for (const PayloadFile &file : parts.files) {
    std::string installedName = InstalledName(file.storedName, keepFolders, codePage);
    if (SameFileName(installedName, kCompanionName, codePage) ||
        SameFileName(installedName, kUninstallListName, codePage))
      Refuse(
          fmt::format("the payload file {} has the name of the uninstall companion's own "
                      "files, which --uninstall puts there",
                      Quoted(file.source)));
    installed.push_back(installedName);
  }
  AddShortcuts(values, inCodePage, "shortcut", false, installed, codePage, list);
  AddShortcuts(values, inCodePage, "desktop_shortcut", true, installed, codePage, list);
  for (size_t i = 0; i < parts.files.size(); i++)
    list.files.push_back({installed[i], parts.files[i].size, FileCrc(parts.files[i])});

  // The companion, with the list beside it: the list takes the companion's time, so the same
  // inputs give the same package.
  const std::filesystem::path companion = CompanionPath();
  inputs.push_back(companion);
  PayloadScan scan = CollectPayload({companion}, false, codePage);
  PayloadFile companionFile = scan.files.at(0);
  companionFile.storedName = companionFile.shownName = kCompanionName;
  PayloadFile listFile = companionFile;
  const std::string text = UninstallListText(list);
  // The list is read back as the companion will read it: a name it would refuse, or split
  // elsewhere than satchel meant, stops the packing here rather than the removal later.
  UninstallList back;
  std::string why;
  if (!ParseUninstallList(text, codePage, &back, &why) || back.files.size() != list.files.size())
    throw SatchelError(kExitBadInput,
                       fmt::format("--uninstall: the companion would refuse the install list ({}); "
                                   "satchel should have refused its cause before, please report it",
                                   why));
  listFile.source = kUninstallListName;
  listFile.storedName = listFile.shownName = kUninstallListName;
  listFile.content = std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
  listFile.size = text.size();
  listFile.attributes = 0x20;
  listFile.device = listFile.inode = 0;
  parts.files.push_back(companionFile);
  parts.files.push_back(listFile);
  std::sort(parts.files.begin(), parts.files.end(),
            [](const PayloadFile &a, const PayloadFile &b) { return a.storedName < b.storedName; });

  const std::string command = kCompanionName, arguments = kRegisterSwitch;
  parts.records[kTagRunCommand].data.assign(command.begin(), command.end());
  parts.records[kTagRunArguments].data.assign(arguments.begin(), arguments.end());
}
