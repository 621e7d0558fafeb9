/*
 * Adds the inspect subcommand and, once it is chosen, prints what the named package holds as text
 * or JSON. The constructor only ties options to members that the parser fills later, so Run must
 * come after parsing. Run itself returns nothing but success; the other exit codes in the help
 * have to reach the caller as exceptions.
 */
#include "inspect_command.h"

#include <fmt/format.h>

#include "inspect_report.h"
#include "package_reader.h"
#include "satchel_error.h"

InspectCommand::InspectCommand(CLI::App &app) {
  command_ = app.add_subcommand("inspect", "Show what a package holds and what it will do");
  command_->footer(
      "Prints where the stub's PE image ends (E), the settings length (L), the segments with\n"
      "their sizes and file offsets (and, for cabinets that are not enciphered, their file\n"
      "count and expanded size), then every settings record in block order: texts quoted\n"
      "(bytes outside printable ASCII as \\xHH), numbers with their meaning, side files by size\n"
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
      "Example:\n"
      "  satchel inspect setup.exe\n"
      "Exit codes: 0 shown, 1 the file cannot be read, 3 not a package, 4 a damaged package.");
  // The parser keeps references to package_ and json_, so this object must stay where it is until
  // parsing is done.
  command_->add_option("PACKAGE", package_, "Package file to read")->required()->type_name("FILE");
  command_->add_flag("--json", json_,
                     "Print JSON instead; texts as strings whose characters U+0000..U+00FF stand "
                     "for the bytes");
}

int InspectCommand::Run() {
  PackageContents contents = ReadPackage(package_);
  // The report is complete before any of it is printed, so an exception on the way leaves standard
  // output empty. Only the text form is given the package's name.
  std::string report = json_ ? JsonReport(contents) : TextReport(package_, contents);
  fmt::print("{}", report);
  return kExitOk;
}
