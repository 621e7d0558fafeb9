// The checks satchel pack makes of a package before it writes a byte: settings the stub would
// act on in a way no author wants (a target folder that lands in whatever folder the user starts
// the package from) are refused, and settings that work but often surprise are warned about,
// each message saying what to do.
#ifndef SATCHEL_PACK_CHECKS_H
#define SATCHEL_PACK_CHECKS_H

#include <optional>
#include <string>
#include <vector>

#include "image/execution_level.h"

// A text setting and the option or manifest key it came from ("--target-folder", or
// "target_folder in 'setup.toml'").
struct CheckedText {
  std::string text, origin;
};

struct PackCheckInput {
  std::optional<CheckedText> targetFolder, runCommand;
  std::vector<std::string> storedNames;  // in codePage, backslashes between folder parts
  bool keepFolders = false;
  // The level the package will ask for, and whether an option chose it.
  ExecutionLevel level = ExecutionLevel::kAsInvoker;
  bool levelGiven = false;
  std::optional<CheckedText> languageFile;  // the file's bytes as given, and its option
  unsigned codePage = 1252;                 // the package's code page
};

// Whether a target folder starts with one of the machine-wide folders (%1% to %5%), which only an
// administrator may write to.
bool IsMachineWideTarget(const std::string &targetFolder);

// Throws SatchelError (kExitBadInput) for a refused setting; returns the warnings, in the order
// of the settings.
std::vector<std::string> CheckPackage(const PackCheckInput &in);

#endif
