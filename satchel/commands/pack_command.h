// satchel pack: builds a package from a stub, the settings given as options or in a manifest, and
// the files to install.
#ifndef SATCHEL_PACK_COMMAND_H
#define SATCHEL_PACK_COMMAND_H

#include <stdint.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "pack_options.h"
#include "package/settings_records.h"

class PackCommand {
 public:
  // Adds the pack subcommand and its options to app; this object must outlive the parse.
  explicit PackCommand(CLI::App &app);
  bool chosen() const { return command_->parsed(); }
  // Writes the package; throws SatchelError on refused input or a failed read or write.
  int Run();

 private:
  struct Bound {
    CLI::Option *option = nullptr;
    std::string text;
    bool flag = false;
    std::vector<std::string> list;
  };

  PackValues CommandLineValues() const;

  CLI::App *command_;
  std::map<std::string, Bound> bound_;  // by manifest key; nodes keep their addresses
  std::string manifest_;
  CLI::Option *manifestOption_ = nullptr;
};

#endif
