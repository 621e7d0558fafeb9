#include "pack_checks.h"

#include <fmt/format.h>

#include <set>

#include "platform/code_page.h"
#include "platform/satchel_error.h"
#include "platform/utf16_text.h"
#include "platform/windows_names.h"

namespace {
// What the stub puts for each folder variable, for the check of the expanded folder's start;
// only whether it starts with a drive matters, and each of them does on every Windows.
const char *const kVariableSamples[] = {nullptr,
                                        "C:\\Program Files",
                                        "C:\\Program Files\\Common Files",
                                        "C:\\Windows",
                                        "C:\\Windows\\System32",
                                        "C:\\Windows\\ShellNew",
                                        "C:\\Users\\ann\\AppData\\Local\\Temp",
                                        "C:\\Users\\ann\\AppData\\Local\\Programs"};

const char kVariableList[] =
    "%1% Program Files, %2% Common Files, %3% the Windows folder, %4% the system folder, "
    "%5% Windows\\ShellNew, %6% the temporary folder, %7% the user's own programs folder";

[[noreturn]] void Refuse(const std::string &message) { throw SatchelError(kExitBadInput, message); }

bool IsDriveStart(const std::string &text) {
  return text.size() >= 2 &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
         text[1] == ':';
}

// The target folder as the stub expands it: a digit after % names a variable (the closing %
// may be left out), any other % is dropped, and runs of backslashes are halved.
std::string Expanded(const CheckedText &target) {
  const std::string &text = target.text;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    const size_t start = i++;
    if (i < text.size() && text[i] >= '1' && text[i] <= '7') {
      out += kVariableSamples[text[i] - '0'];
      i++;
      if (i < text.size() && text[i] == '%') i++;
      continue;
    }
    // The stub expands %0%, %8% and %9% to nothing, and drops a % before anything else, so
    // "%LOCALAPPDATA%\App" installs into "LOCALAPPDATA\App" below the current folder.
    if (i < text.size() && text[i] >= '0' && text[i] <= '9')
      Refuse(
          fmt::format("{}: %{}% is no folder variable of the stub, which expands it to "
                      "nothing; only {} are expanded",
                      target.origin, text[i], kVariableList));
    size_t close = text.find('%', i);
    std::string name = close == std::string::npos ? "" : text.substr(start, close - start + 1);
    if (name.size() > 2 && name.find('\\') == std::string::npos)
      Refuse(
          fmt::format("{}: {} is no folder variable of the stub, which would drop its % signs "
                      "and install below the current folder; only {} are expanded (%7% for a "
                      "per-user install)",
                      target.origin, name, kVariableList));
    Refuse(
        fmt::format("{}: the % at character {} starts no folder variable; the stub would drop "
                    "it. Only {} are expanded, and a folder name cannot hold a %",
                    target.origin, start + 1, kVariableList));
  }
  std::string halved;
  for (size_t i = 0; i < out.size(); i++) {
    if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] == '\\') i++;
    halved += out[i];
  }
  return halved;
}

void CheckTargetFolder(const CheckedText &target) {
  if (target.text.empty())
    Refuse(
        fmt::format("{}: the target folder is empty; the stub would install into the current "
                    "folder of whoever starts the package. Name a folder such as "
                    "'%1%\\Program' or '%6%\\Program', or leave the option out",
                    target.origin));
  const std::string expanded = Expanded(target);
  if (IsDriveStart(expanded) && expanded.size() >= 3 && (expanded[2] == '\\' || expanded[2] == '/'))
    return;
  if (expanded.size() >= 2 && expanded[0] == '\\' && expanded[1] == '\\') return;
  if (IsDriveStart(expanded))
    Refuse(fmt::format("{}: '{}' is relative to the current folder of drive {}; write {}\\{}",
                       target.origin, target.text, expanded.substr(0, 2), target.text.substr(0, 2),
                       target.text.substr(2)));
  const bool share = target.text.size() >= 2 && target.text[0] == '\\' && target.text[1] == '\\';
  Refuse(fmt::format(
      "{}: '{}' has no drive, share or folder variable; the stub would install into the current "
      "folder of whoever starts the package. Start it with a drive (C:\\...), a share{} or a "
      "variable: {}",
      target.origin, target.text,
      share ? " (write \\\\\\\\server\\share: the stub halves doubled backslashes)"
            : " (\\\\\\\\server\\share)",
      kVariableList));
}

// The names the files will have below the folder they are extracted into, folders included, in
// UTF-8 with their case folded as Windows compares them (FoldedUtf8).
std::set<std::string> InstalledNames(const PackCheckInput &in) {
  std::set<std::string> names;
  for (const std::string &stored : in.storedNames) {
    if (!in.keepFolders) {
      names.insert(FoldedCase(StoredFilePart(stored, in.codePage), in.codePage));
      continue;
    }
    std::string path;
    for (const std::string &part : StoredNameParts(stored, in.codePage)) {
      path += (path.empty() ? "" : "\\") + part;
      names.insert(FoldedCase(path, in.codePage));
    }
  }
  return names;
}

void CheckRunCommand(const PackCheckInput &in, std::vector<std::string> &warnings) {
  const CheckedText &run = *in.runCommand;
  std::string name = run.text;
  for (char &c : name)
    if (c == '/') c = '\\';
  // A full path, a share or a URL is started as written: it names its own place.
  if (name.empty() || name.find(':') != std::string::npos || name[0] == '\\') return;
  const std::set<std::string> installed = InstalledNames(in);
  if (installed.count(FoldedUtf8(name))) return;
  const std::string base = in.targetFolder ? "the target folder" : "the working folder";
  if (name.find('\\') != std::string::npos) {
    std::string hint;
    size_t slash = name.rfind('\\');
    if (!in.keepFolders && installed.count(FoldedUtf8(name.substr(slash + 1))))
      hint = fmt::format(
          " Without --keep-folders every file lands straight in {}: give "
          "--keep-folders, or name the program without its folder",
          base);
    warnings.push_back(
        fmt::format("{}: '{}' is not among the package's files; a path with a "
                    "folder is looked for only in {}, so the package will end "
                    "with exit code 12.{}",
                    run.origin, run.text, base, hint));
    return;
  }
  warnings.push_back(fmt::format(
      "{}: '{}' is not among the package's files; the stub looks for it in {}, then in the "
      "system folder and the Windows folder (right for a program of Windows such as cmd.exe; "
      "add your own program to the payload)",
      run.origin, run.text, base));
}

bool IsUtf8WithNonAscii(const std::string &bytes) {
  bool nonAscii = false;
  for (unsigned char c : bytes) nonAscii |= c >= 0x80;
  std::u16string unused;
  return nonAscii && Utf8ToUtf16(bytes, &unused);
}

// A UTF-8 language file is converted into the package's code page when it is stored; any other
// is stored as given, and the stub reads its bytes in the code page of the system it runs on.
void CheckLanguageFile(const CheckedText &file, unsigned codePage,
                       std::vector<std::string> &warnings) {
  const std::string &bytes = file.text;
  // SZDD data (compress.exe) are stored as given: their text cannot be seen without expanding.
  if (bytes.compare(0, 8, "SZDD\x88\xf0\x27\x33") == 0) return;
  if (bytes.size() >= 2 && ((unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE))
    return warnings.push_back(fmt::format(
        "{}: the language file is UTF-16; the stub reads it as bytes of code page {} and finds "
        "none of its texts. Save it in UTF-8 or in code page {} (iconv -f UTF-16 -t CP{})",
        file.origin, codePage, codePage, codePage));
  if (IsUtf8WithNonAscii(bytes)) return;  // converted when it is stored
  // A byte, or a pair of bytes, that the code page has no character for. Windows-1252 reads its
  // five unassigned bytes as the C1 controls of the same number rather than as no character.
  bool unassigned = DecodeCodePage(codePage, bytes).find("\xEF\xBF\xBD") != std::string::npos;
  for (unsigned char c : bytes)
    if (codePage == 1252 && (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D))
      unassigned = true;
  if (unassigned)
    warnings.push_back(fmt::format(
        "{}: the language file has bytes that code page {}, the package's, has no character for; "
        "save the file in UTF-8 or in code page {}",
        file.origin, codePage, codePage));
}
}  // namespace

bool IsMachineWideTarget(const std::string &targetFolder) {
  return targetFolder.size() >= 2 && targetFolder[0] == '%' && targetFolder[1] >= '1' &&
         targetFolder[1] <= '5';
}

std::vector<std::string> CheckPackage(const PackCheckInput &in) {
  std::vector<std::string> warnings;
  if (in.targetFolder) CheckTargetFolder(*in.targetFolder);
  if (in.runCommand) CheckRunCommand(in, warnings);
  if (!in.targetFolder && !in.runCommand && !in.storedNames.empty())
    warnings.push_back(
        "the package has files but no --target-folder and no --run-command: the stub extracts "
        "them into its working folder and deletes them at the end of the run. Give "
        "--target-folder, or --run-command for the program that installs them");
  if (in.targetFolder && in.levelGiven && in.level == ExecutionLevel::kAsInvoker &&
      IsMachineWideTarget(in.targetFolder->text))
    warnings.push_back(fmt::format(
        "{}: '{}' is a machine-wide folder, but --execution-level as-invoker runs the package "
        "with the user's own rights: Windows refuses its writes there to a standard user (and "
        "the package's manifest turns off the file virtualisation that would redirect them). "
        "Leave --execution-level out to ask for administrator rights, or install below %7%",
        in.targetFolder->origin, in.targetFolder->text));
  if (in.languageFile) CheckLanguageFile(*in.languageFile, in.codePage, warnings);
  return warnings;
}
