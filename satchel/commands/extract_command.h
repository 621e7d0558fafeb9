// satchel extract: unpacks a package on this machine as the stub would lay it out on Windows.
#ifndef SATCHEL_EXTRACT_COMMAND_H
#define SATCHEL_EXTRACT_COMMAND_H

#include <CLI/CLI.hpp>
#include <string>

class ExtractCommand {
 public:
  // Adds the extract subcommand to app; this object must outlive the parse.
  explicit ExtractCommand(CLI::App &app);
  bool chosen() const { return command_->parsed(); }
  // Writes (or lists) the files; throws SatchelError.
  int Run();

 private:
  CLI::App *command_;
  std::string package_, folder_, passwordFile_;
  CLI::Option *folderOption_ = nullptr, *passwordOption_ = nullptr;
  bool list_ = false, force_ = false, quiet_ = false, verbose_ = false, noSideFiles_ = false;
};

#endif
