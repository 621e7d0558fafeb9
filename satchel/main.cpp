// satchel: the package tool of Satchel. Parses the command line and runs one subcommand.
// The process entry is in entry_posix.cpp and entry_win32.cpp.
#include <fmt/format.h>
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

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
    "Run 'satchel help COMMAND' for the options of a command.";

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
// Edits needed to turn a into b, for the suggestion after a mistyped name.
size_t Distance(const std::string &a, const std::string &b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The name nearest to a mistyped one, when it is near enough to be meant: "" otherwise.
std::string Nearest(const std::string &typed, const std::vector<std::string> &names) {
  std::string best;
  size_t bestDistance = std::max<size_t>(2, typed.size() / 3) + 1;
  for (const std::string &name : names) {
    // A name cut short (--out for --output) is meant as surely as one with a letter wrong.
    size_t d = name.compare(0, typed.size(), typed) == 0 ? 1 : Distance(typed, name);
    if (d < bestDistance) best = name, bestDistance = d;
  }
  return best;
}

// The command a command line names, or null: the first argument that is one.
CLI::App *CommandOf(CLI::App &app, int argc, char **argv) {
  for (int i = 1; i < argc; i++)
    for (CLI::App *command : app.get_subcommands({}))
      if (command->get_name() == argv[i]) return command;
  return nullptr;
}

// The first argument that looks like an option but is none of the command's, and the option
// meant, if one is near.
std::string UnknownOptionMessage(CLI::App &command, int argc, char **argv) {
  std::vector<std::string> names;
  std::vector<std::string> longNames;  // the only ones worth suggesting: -x is near every -y
  for (const CLI::Option *option : command.get_options()) {
    for (const std::string &name : option->get_lnames()) longNames.push_back("--" + name);
    for (const std::string &name : option->get_snames()) names.push_back("-" + name);
  }
  names.insert(names.end(), longNames.begin(), longNames.end());
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;
    std::string name = arg.substr(0, arg.find('='));
    if (name.size() > 2 && name[1] != '-') name = name.substr(0, 2);  // -qv, -ofile
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    std::string nearest = name[1] == '-' ? Nearest(name, longNames) : "";
    return fmt::format("unknown option '{}'{}", name,
                       nearest.empty() ? "" : fmt::format("; did you mean '{}'?", nearest));
  }
  return "";
}

// A refused command line, said as every other error is: "satchel pack: ...", with the nearest
// option or command where one was mistyped, and where the help is.
int ParseFailure(CLI::App &app, const CLI::ParseError &e, int argc, char **argv) {
  CLI::App *command = CommandOf(app, argc, argv);
  std::string message = e.what();
  if (command && dynamic_cast<const CLI::ExtrasError *>(&e)) {
    std::string unknown = UnknownOptionMessage(*command, argc, argv);
    if (!unknown.empty()) message = unknown;
  } else if (!command) {
    std::vector<std::string> names;
    for (CLI::App *sub : app.get_subcommands({})) names.push_back(sub->get_name());
    for (int i = 1; i < argc; i++) {
      if (argv[i][0] == '-' || (i == 1 && argc > 2 && std::string(argv[i]) == "help")) continue;
      std::string nearest = Nearest(argv[i], names);
      message =
          fmt::format("'{}' is no command{}; the commands are pack, inspect and extract", argv[i],
                      nearest.empty() ? "" : fmt::format(" (did you mean '{}'?)", nearest));
      break;
    }
    if (dynamic_cast<const CLI::RequiredError *>(&e) && message == e.what())
      message = "give a command: pack, inspect or extract";
  }
  const std::string name = command ? "satchel " + command->get_name() : "satchel";
  fmt::print(stderr, "{}: {}\nRun '{} --help' for the options.\n", name, message, name);
  return kExitBadInput;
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

  // "satchel help pack" is "satchel pack --help", as git and cargo take it; "satchel help" is
  // "satchel --help".
  std::vector<char *> args(argv, argv + argc);
  static char helpOption[] = "--help";
  if (argc >= 2 && std::string(argv[1]) == "help" && argc <= 3 &&
      (argc == 2 || CommandOf(app, argc, argv))) {
    args.erase(args.begin() + 1);
    args.push_back(helpOption);
  }
  try {
    app.parse((int)args.size(), args.data());
  } catch (const CLI::ParseError &e) {
    // --help and --version arrive here too, with exit code 0.
    if (e.get_exit_code() == 0) return app.exit(e) == 0 ? kExitOk : kExitBadInput;
    return ParseFailure(app, e, (int)args.size(), args.data());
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
