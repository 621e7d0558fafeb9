/*
 * Turns a TOML manifest into the same option values the command line yields. ReadManifest loads
 * the file and passes its text and folder to ParseManifest, which looks up each key with
 * FindPackOption and lets Convert fill an OptionValue by the option's kind. Convert answers just
 * yes or no; ParseManifest turns a no into an error with the line, the key and the wording from
 * ExpectedType. The first error ends the parse, so a caller never gets half a manifest.
 */
#include "manifest.h"

#include <fmt/format.h>

#include <toml++/toml.h>

#include "platform/file_io.h"
#include "platform/satchel_error.h"

namespace {
// 1 << 20 is 1048576 bytes; ReadManifest gives it to ReadWholeFile as the limit.
constexpr uint64_t kMaxManifestSize = 1 << 20;

// Wording for the type error. It has to name the types Convert accepts for the same kind, so
// change the two together.
const char *ExpectedType(OptionKind kind) {
  switch (kind) {
    case OptionKind::kText:
    case OptionKind::kFile:
    case OptionKind::kPath:
      return "a string";
    case OptionKind::kNumber:
      return "an integer or a string";
    case OptionKind::kWord:
      return "a string, an integer or an array of strings";
    case OptionKind::kFlag:
      return "true or false";
    case OptionKind::kList:
      return "an array of strings or a string";
    case OptionKind::kShortcuts:
      return "an array of tables with name, target and arguments ([[shortcut]])";
  }
  return "";
}

// Stops at the first item that is no string, when out may already hold the earlier ones; Convert
// therefore passes a list of its own and drops it on failure.
bool StringsOf(const toml::array &array, std::vector<std::string> *out) {
  for (const toml::node &item : array) {
    if (!item.is_string()) return false;
    out->push_back(item.value<std::string>().value_or(""));
  }
  return true;
}

// A [[shortcut]] table as the command line's "name=target,arguments"; the name may then hold
// no '=' and the target no ',', which pack refuses as it does on the command line.
bool ShortcutsOf(const toml::array &array, std::vector<std::string> *out) {
  for (const toml::node &item : array) {
    const toml::table *table = item.as_table();
    if (!table) return false;
    std::string name, target, arguments;
    // An unknown key or a value that is no string refuses the whole table, so a misspelt key is
    // reported rather than ignored.
    for (auto &&[key, field] : *table) {
      if (!field.is_string()) return false;
      std::string text = field.value<std::string>().value_or("");
      if (key.str() == "name")
        name = text;
      else if (key.str() == "target")
        target = text;
      else if (key.str() == "arguments")
        arguments = text;
      else
        return false;
    }
    // Name Editor, target edit.exe and arguments -n give "Editor=edit.exe,-n"; without arguments
    // the comma goes too.
    out->push_back(name + "=" + target + (arguments.empty() ? "" : "," + arguments));
  }
  return true;
}

// Fills value from node as the kind wants; false when the node has another type.
bool Convert(const toml::node &node, OptionKind kind, OptionValue *value) {
  if (kind == OptionKind::kShortcuts)
    return node.is_array() && ShortcutsOf(*node.as_array(), &value->list);
  if (kind == OptionKind::kFlag) {
    if (!node.is_boolean()) return false;
    value->flag = node.value<bool>().value_or(false);
    return true;
  }
  // Flags and shortcuts are dealt with above, so a string suits each kind left. For a list it
  // counts as one item: payload = "files" means the same as payload = ["files"].
  if (node.is_string()) {
    value->text = node.value<std::string>().value_or("");
    if (kind == OptionKind::kList) value->list = {value->text};
    return true;
  }
  if (node.is_integer() && (kind == OptionKind::kNumber || kind == OptionKind::kWord)) {
    // The number is written back in decimal, so 0x10 in the manifest arrives as "16" and is parsed
    // later like text from the command line.
    value->text = std::to_string(node.value<int64_t>().value_or(0));
    return true;
  }
  if (node.is_array() && (kind == OptionKind::kList || kind == OptionKind::kWord)) {
    std::vector<std::string> items;
    if (!StringsOf(*node.as_array(), &items)) return false;
    if (kind == OptionKind::kList) {
      value->list = items;
    } else {
      // A word option keeps a single text, so the array is joined: ["start", "end"] becomes
      // "start,end", the form ParseHookMask splits.
      for (const std::string &item : items) value->text += (value->text.empty() ? "" : ",") + item;
    }
    return true;
  }
  return false;
}
}  // namespace

PackValues ParseManifest(const std::string &text, const std::filesystem::path &folder,
                         const std::string &shownName) {
  toml::table table;
  // The parser's own exception is turned into SatchelError here, so callers have one type to
  // catch.
  try {
    table = toml::parse(text, shownName);
  } catch (const toml::parse_error &e) {
    throw SatchelError(kExitBadInput, fmt::format("the manifest '{}', line {}, column {}: {}",
                                                  shownName, e.source().begin.line,
                                                  e.source().begin.column, e.description()));
  }
  PackValues values;
  for (auto &&[key, node] : table) {
    const std::string name(key.str());
    const PackOptionSpec *spec = FindPackOption(name);
    if (!spec)
      throw SatchelError(kExitBadInput,
                         fmt::format("the manifest '{}', line {}: the key '{}' is no option of "
                                     "pack (keys are the long option names with _ for -, such as "
                                     "target_folder)",
                                     shownName, key.source().begin.line, name));
    OptionValue value;
    // origin and line go with the value, so that a later message about it can point back to the
    // manifest.
    value.given = true;
    value.origin = fmt::format("{} in '{}'", name, shownName);
    value.line = (int)node.source().begin.line;
    // Only kinds that can name files get the folder, against which their relative paths are taken.
    if (spec->kind == OptionKind::kFile || spec->kind == OptionKind::kPath ||
        spec->kind == OptionKind::kList)
      value.base = folder;
    if (!Convert(node, spec->kind, &value))
      throw SatchelError(kExitBadInput,
                         fmt::format("the manifest '{}', line {}: {} must be {}", shownName,
                                     node.source().begin.line, name, ExpectedType(spec->kind)));
    // A flag set to false in a manifest is as good as absent, so the command line cannot be
    // asked to turn it off.
    if (spec->kind == OptionKind::kFlag && !value.flag) continue;
    values[name] = value;
  }
  return values;
}

PackValues ReadManifest(const std::filesystem::path &path) {
  std::vector<uint8_t> bytes = ReadWholeFile(path, "the manifest", kMaxManifestSize);
  std::filesystem::path folder = path.parent_path();
  // A bare name such as pack.toml has an empty parent path; "." stands for the current folder
  // instead.
  if (folder.empty()) folder = ".";
  return ParseManifest(std::string(bytes.begin(), bytes.end()), folder, path.u8string());
}
