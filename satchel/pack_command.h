// satchel pack: builds a package from a stub and the settings given as options.
#ifndef SATCHEL_PACK_COMMAND_H
#define SATCHEL_PACK_COMMAND_H

#include <stdint.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "settings_records.h"

class PackCommand {
 public:
  // Adds the pack subcommand and its options to app; this object must outlive the parse.
  explicit PackCommand(CLI::App &app);
  bool chosen() const { return command_->parsed(); }
  // Writes the package; throws SatchelError on refused input or a failed read or write.
  int Run();

 private:
  struct Bound {
    const char *name;
    uint8_t tag;
    std::string value;
    CLI::Option *option = nullptr;
    bool given() const { return option->count() > 0; }
  };

  SettingsRecords BuildRecords() const;
  void AddTexts(SettingsRecords &records) const;
  void AddSideFiles(SettingsRecords &records) const;
  void AddNumbers(SettingsRecords &records) const;
  void AddPassword(SettingsRecords &records) const;

  CLI::App *command_;
  std::string output_, stub_;
  std::vector<Bound> texts_, sideFiles_, numbers_;
  std::string optionFlags_, hooks_, password_, passwordDigest_;
  CLI::Option *optionFlagsOption_ = nullptr, *hooksOption_ = nullptr;
  CLI::Option *passwordOption_ = nullptr, *passwordDigestOption_ = nullptr;
  bool keepFolders_ = false, noWelcome_ = false;
};

#endif
