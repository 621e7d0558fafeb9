// satchel inspect: shows what a package holds.
#ifndef SATCHEL_INSPECT_COMMAND_H
#define SATCHEL_INSPECT_COMMAND_H

#include <CLI/CLI.hpp>
#include <string>

class InspectCommand {
 public:
  // Adds the inspect subcommand to app; this object must outlive the parse.
  explicit InspectCommand(CLI::App &app);
  bool chosen() const { return command_->parsed(); }
  // Prints the report; throws SatchelError when the file is no package or is damaged.
  int Run();

 private:
  CLI::App *command_;
  std::string package_, passwordFile_;
  CLI::Option *passwordOption_ = nullptr;
  bool json_ = false, quiet_ = false, verbose_ = false;
};

#endif
