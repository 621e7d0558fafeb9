// satchel: the package tool of Satchel. Parses the command line and runs one subcommand.
#include <fmt/format.h>
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <exception>

#include "extract_command.h"
#include "inspect_command.h"
#include "pack_command.h"
#include "satchel_error.h"

namespace {
const char kDescription[] =
    "satchel builds, inspects and unpacks Satchel packages: self-extracting setup programs\n"
    "for 32-bit Windows. A package is one .exe file: the stub (satchel-stub.exe) followed by\n"
    "a scrambled settings block (texts, pages, target folder, password, follow-up command,\n"
    "side files) and the cabinet segments that hold the files. Started on Windows, the\n"
    "package shows a small wizard (or runs silently with /S), extracts its files and can\n"
    "start a program. satchel extract lays the files out here as the stub would there.";

const char kFooter[] =
    "Examples:\n"
    "  satchel pack -o setup.exe --title \"Demo\" --target-folder '%6%\\Demo'\n"
    "  satchel inspect setup.exe\n"
    "  satchel extract setup.exe -d unpacked\n"
    "Run 'satchel COMMAND --help' for the options of a command.";
}  // namespace

int main(int argc, char **argv) {
  CLI::App app{kDescription, "satchel"};
  app.set_version_flag("--version", "satchel " SATCHEL_VERSION);
  app.footer(kFooter);
  app.require_subcommand(1);
  app.get_formatter()->column_width(32);
  PackCommand pack(app);
  InspectCommand inspect(app);
  ExtractCommand extract(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // --help and --version arrive here too, with exit code 0.
    return app.exit(e) == 0 ? kExitOk : kExitBadInput;
  }

  int code = kExitBadInput;
  try {
    if (pack.chosen()) code = pack.Run();
    if (inspect.chosen()) code = inspect.Run();
    if (extract.chosen()) code = extract.Run();
  } catch (const SatchelError &e) {
    fmt::print(stderr, "satchel: {}\n", e.what());
    code = e.code();
  } catch (const std::exception &e) {
    fmt::print(stderr, "satchel: {}\n", e.what());
    code = kExitIoError;
  }
  // A report that did not reach its reader (a full disk, a closed pipe) is a failure, not a
  // success with nothing to show.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fmt::print(stderr, "satchel: cannot write to standard output\n");
    if (code == kExitOk) code = kExitIoError;
  }
  return code;
}
