// satchel: the package tool of Satchel. Parses the command line and runs one subcommand.
// The process entry is in entry_posix.cpp and entry_win32.cpp.
#include <fmt/format.h>
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <exception>

#include "commands/extract_command.h"
#include "commands/help_format.h"
#include "commands/inspect_command.h"
#include "commands/pack_command.h"
#include "entry.h"
#include "image/stub_image.h"
#include "platform/file_io.h"
#include "platform/satchel_error.h"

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

// The tool's version and that of the stub pack starts from without --stub, since a package is
// as new as its stub; then the licences, since every package carries the stub's libmspack.
std::string StubVersionLine() {
  const std::filesystem::path stub = DefaultStubPath();
  if (stub.empty()) return fmt::format("stub: none found ({})", NoStubReason());
  uint16_t major = 0, minor = 0;
  try {
    bool certificateDropped = false;
    if (StubImageVersion(ReadStubImage(stub, &certificateDropped), &major, &minor))
      return fmt::format("stub {}.{} ({})", major, minor, Quoted(stub));
  } catch (const SatchelError &) {
  }
  return fmt::format("stub: {} is no PE image", Quoted(stub));
}

std::string VersionText() {
  return "satchel " SATCHEL_VERSION "\n" + StubVersionLine() +
         "\nsatchel is under the MIT licence, Copyright (c) 2026 the Satchel developers."
         "\nThe stub, and so every package, contains libmspack (LGPL 2.1): see licences.md.";
}
}  // namespace

int RunSatchel(int argc, char **argv) {
  CLI::App app{kDescription, "satchel"};
  // Before the commands are added: each takes the formatter its parent has then.
  app.formatter(std::make_shared<HelpFormatter>());
  app.get_help_ptr()->description("Print this help and exit");
  app.set_version_flag("--version", VersionText,
                       "Print the version of satchel and of its stub, and exit");
  app.footer(kFooter);
  app.require_subcommand(1);
  PackCommand pack(app);
  InspectCommand inspect(app);
  ExtractCommand extract(app);
  for (CLI::App *command : app.get_subcommands({})) {
    command->group("Commands");
    command->get_help_ptr()->description("Print this help and exit");
  }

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
