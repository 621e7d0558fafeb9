/*
 * Reads a package and prints a report of it as text or JSON, writing no files. Run fills a
 * PackageContents, lets the password add what the enciphered segments hold, and hands the result
 * to the report functions. With -v, ListFiles then opens the cabinets itself and prints their file
 * tables below the text report. Errors in reading the package or its password leave Run as
 * exceptions, whereas ListFiles turns one in a single segment into a line of output.
 */
#include "inspect_command.h"

#include <fmt/format.h>

#include "inspect_report.h"
#include "package/package_password.h"
#include "package/package_reader.h"
#include "package/package_settings.h"
#include "package/record_description.h"
#include "package/segment_cabinets.h"
#include "package_format.h"
#include "platform/satchel_error.h"
#include "platform/code_page.h"

// CLI11 writes the parsed values into the members bound here, so this object must stay where it is
// until the parse is over.
InspectCommand::InspectCommand(CLI::App &app) {
  command_ = app.add_subcommand("inspect", "Show what a package holds and what it will do");
  command_->footer(
      "Prints where the stub's PE image ends (E), the settings length (L), the segments with\n"
      "their sizes and file offsets (and, for cabinets that are not enciphered, their file\n"
      "count and expanded size), then every settings record in block order: texts quoted\n"
      "(bytes outside printable ASCII as \\xHH, then the text in the package's code page),\n"
      "numbers with their meaning, side files by size\n"
      "and encoding (SZDD or plain), and tags of no meaning with the bytes the stub skips.\n"
      "Then what the package will do: the start question, the wizard pages in order\n"
      "(welcome, password, information, destination; none with /S), the password, the files\n"
      "and where they go, the side files (SZDD or plain, expanded size), the extension library\n"
      "and its hooks, a start-up the records already stop (messages 48, 1, code -1), and the\n"
      "follow-up: a program's command line as the stub builds it,\n"
      "  \"<TargetFolder>\\<RunCommand>\" [/A text] <RunArguments>\n"
      "(RunCommand alone when no such file is there), or a document opened by the shell, and\n"
      "the window's show mode.\n"
      "\n"
      "With --password-file the segments of a package with a password are deciphered to\n"
      "count their files; a wrong password is refused with the stub's message 35.\n"
      "\n"
      "Example:\n"
      "  satchel inspect setup.exe\n"
      "Exit codes: 0 shown, 1 the file cannot be read, 2 a wrong password, 3 not a package,\n"
      "4 a damaged package.");
  command_->add_option("PACKAGE", package_, "Package file to read")->required()->type_name("FILE");
  passwordOption_ = command_
                        ->add_option("--password-file", passwordFile_,
                                     "Read the enciphered segments' file tables with the "
                                     "password on the first line of FILE")
                        ->type_name("FILE");
  command_->add_flag("--json", json_,
                     "Print JSON instead; texts as strings whose characters U+0000..U+00FF stand "
                     "for the bytes");
  command_->add_flag("-q,--quiet", quiet_,
                     "Print nothing: the exit code alone tells whether the package reads whole");
  command_->add_flag("-v,--verbose", verbose_,
                     "Also list the files of each segment (size, stored time, stored name)");
}

namespace {
// The files of every segment's file table, as the cabinet stores them. A segment that cannot be
// read says why in place of its files; the report above already tells what is wrong with it.
void ListFiles(const std::filesystem::path &path, const PackageContents &contents,
               const std::string &password, unsigned codePage) {
  InputFile package(path, "the package");
  SegmentCabinets cabinets(package, contents.segments, password);
  fmt::print("files\n");
  for (uint32_t k = 1; k <= contents.segments.size(); k++) {
    fmt::print("  segment {}\n", k);
    // Declared outside the try block, so that only the opening is guarded and the list is still
    // there for the loop below.
    std::vector<CabinetEntry> entries;
    try {
      // A failure costs only this segment: its reason is printed and the loop goes on to the next.
      // Exceptions other than SatchelError still end the run.
      entries = cabinets.Open(k);
    } catch (const SatchelError &e) {
      fmt::print("    ({})\n", e.what());
      continue;
    }
    for (const CabinetEntry &entry : entries) {
      // Names flagged UTF-8 are used as they are; decoding them from the code page would garble
      // characters outside ASCII.
      const std::string name =
          entry.utf8Name ? entry.storedName : DecodeCodePage(codePage, entry.storedName);
      // The DOS fields are unpacked without a check, so a stored time that is no date shows its
      // raw numbers: date 0 prints as 1980-00-00.
      fmt::print("    {:>10}  {:04}-{:02}-{:02} {:02}:{:02}:{:02}  {}\n", entry.size,
                 1980 + (entry.dosDate >> 9), (entry.dosDate >> 5) & 0x0F, entry.dosDate & 0x1F,
                 entry.dosTime >> 11, (entry.dosTime >> 5) & 0x3F, (entry.dosTime & 0x1F) * 2,
                 EscapedControls(name));
    }
  }
  cabinets.Close();
}
}  // namespace

int InspectCommand::Run() {
  if (quiet_ && verbose_) throw SatchelError(kExitBadInput, "give -q or -v, not both");
  // The list is plain text printed after the report, and would spoil the JSON.
  if (json_ && verbose_)
    throw SatchelError(kExitBadInput, "-v lists the files in the text report; leave out --json");
  const std::filesystem::path path = std::filesystem::u8path(package_);
  PackageContents contents = ReadPackage(path);
  const PackageSettings settings(contents);
  std::string password;
  if (passwordOption_->count() > 0) {
    if (!settings.Has(kTagPasswordDigest))
      fmt::print(stderr,
                 "satchel: warning: the package has no password; --password-file is not "
                 "used\n");
    password = PackagePassword(settings, passwordFile_);
    // Adds to contents in place, so it has to run before the reports are built from them.
    ReadEncipheredTables(path, password, &contents);
  }
  // Returns only after the package and a given password have been read, because the exit code must
  // reflect both.
  if (quiet_) return kExitOk;
  const std::optional<PackagedUninstall> uninstall =
      ReadPackagedUninstall(path, contents, password);
  std::string report =
      json_ ? JsonReport(contents, uninstall) : TextReport(package_, contents, uninstall);
  fmt::print("{}", report);
  // An empty password here means that none was given, so the list is replaced by a hint instead of
  // an error for each segment. The report above is printed either way.
  if (verbose_ && settings.Has(kTagPasswordDigest) && password.empty())
    fmt::print("files\n  (the segments are enciphered: give --password-file to list them)\n");
  else if (verbose_)
    ListFiles(path, contents, password, settings.CodePage());
  return kExitOk;
}
