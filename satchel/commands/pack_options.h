// The options of satchel pack, one table for the command line and the manifest: a manifest key
// is the long option name with '_' for '-' (target_folder for --target-folder).
#ifndef SATCHEL_PACK_OPTIONS_H
#define SATCHEL_PACK_OPTIONS_H

#include <stdint.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

enum class OptionKind {
  kText,    // stored as given
  kNumber,  // 0..255; in a manifest an integer or a string
  kWord,    // a value parsed by its option (a size, a list of hooks); integers allowed
  kFlag,    // on or off; in a manifest true or false
  kFile,    // an input file; relative to the manifest's folder there
  kPath,    // the output file; likewise
  kList,    // the payload: files and folders; likewise
  // "Name=target[,arguments]", repeatable; in a manifest an array of tables
  kShortcuts,
};

struct PackOptionSpec {
  const char *key;    // manifest key; the long option is "--" + key with '-' for '_'
  const char *flags;  // CLI11 option names, e.g. "-o,--output"; "" for the positional payload
  OptionKind kind;
  uint8_t tag;       // the settings record a text, side file or number option writes; 0 if none
  const char *type;  // the value's name in the help, e.g. "FILE"
  const char *help;
  const char *group;
};

extern const PackOptionSpec kPackOptions[];
extern const size_t kPackOptionCount;

// The spec of a manifest key, or null.
const PackOptionSpec *FindPackOption(const std::string &key);

// "--target-folder" for "target_folder".
std::string LongOptionName(const std::string &key);

// One option's value and where it came from.
struct OptionValue {
  bool given = false;
  std::string text;
  bool flag = false;
  std::vector<std::string> list;
  std::filesystem::path base;  // folder that relative paths start from; empty: the current one
  std::string origin;          // for messages: "--title", or "title in 'setup.toml'"
  int line = 0;                // the manifest's line that gave it; 0 for the command line

  // text (kFile, kPath) or the list items (kList) as paths, relative ones taken from base.
  std::filesystem::path Path() const;
  std::vector<std::filesystem::path> Paths() const;
};

using PackValues = std::map<std::string, OptionValue>;  // by manifest key

// The manifest's values with the command line's on top: an option given on the command line
// replaces the manifest's value (the payload list as a whole).
PackValues MergeValues(const PackValues &manifest, const PackValues &commandLine);

#endif
