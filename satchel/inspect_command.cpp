#include "inspect_command.h"

#include <fmt/format.h>

#include "inspect_report.h"
#include "package_reader.h"
#include "satchel_error.h"

InspectCommand::InspectCommand(CLI::App &app) {
  command_ = app.add_subcommand("inspect", "Show what a package holds");
  command_->footer(
      "Prints where the stub's PE image ends (E), the settings length (L), the segments with\n"
      "their sizes and file offsets (and, for cabinets that are not enciphered, their file\n"
      "count and expanded size), then every settings record in block order: texts quoted\n"
      "(bytes outside printable ASCII as \\xHH), numbers with their meaning, side files by size\n"
      "and encoding (SZDD or plain), and tags of no meaning with the bytes the stub skips.\n"
      "\n"
      "Example:\n"
      "  satchel inspect setup.exe\n"
      "Exit codes: 0 shown, 1 the file cannot be read, 3 not a package, 4 a damaged package.");
  command_->add_option("PACKAGE", package_, "Package file to read")->required()->type_name("FILE");
  command_->add_flag("--json", json_,
                     "Print JSON instead; texts as strings whose characters U+0000..U+00FF stand "
                     "for the bytes");
}

int InspectCommand::Run() {
  PackageContents contents = ReadPackage(package_);
  std::string report = json_ ? JsonReport(contents) : TextReport(package_, contents);
  fmt::print("{}", report);
  return kExitOk;
}
