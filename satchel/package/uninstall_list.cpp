/*
 * Writes the install list as tab-separated lines and reads it back under strict checks. The text
 * starts with a signature line; each later line begins with a key that decides how its fields are
 * read. Parsing fills the list line by line and checks the id, name and icon at the end, so after
 * a failure the list may be partly filled.
 */
#include "uninstall_list.h"

#include <fmt/format.h>

namespace {
const char kSignature[] = "satchel-uninstall 1";

// Splits at tabs into at most that many fields; the last keeps any further tabs, so with 4,
// "a\tb\tc\td\te" ends in "d\te". An empty line still gives one empty field, so the first can be
// read without a check.
std::vector<std::string> Split(const std::string &line, size_t most) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() + 1 < most) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) break;
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

bool IsDigits(const std::string &text, const char *digits) {
  return !text.empty() && text.find_first_not_of(digits) == std::string::npos;
}
}  // namespace

bool IsSafeListedName(const std::string &name) {
  if (name.empty() || name.size() > 259) return false;
  size_t start = 0;
  while (true) {
    size_t end = name.find('\\', start);
    std::string part =
        name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The empty test comes first because back() needs a character. It also refuses a leading,
    // trailing or doubled backslash.
    if (part.empty() || part == "." || part == ".." || part.back() == '.' || part.back() == ' ')
      return false;
    // Unsigned, so that code page bytes from 128 up are not negative and mistaken for control
    // characters.
    for (unsigned char c : part)
      if (c < 32 || std::string("/:*?\"<>|").find((char)c) != std::string::npos) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::string UninstallListText(const UninstallList &list) {
  std::string text = std::string(kSignature) + "\r\n";
  auto line = [&](const std::string &fields) { text += fields + "\r\n"; };
  line("id\t" + list.id);
  line("name\t" + list.name);
  const std::pair<const char *, const std::string *> optional[] = {{"version", &list.version},
                                                                   {"publisher", &list.publisher},
                                                                   {"icon", &list.icon},
                                                                   {"run", &list.run},
                                                                   {"arguments", &list.arguments}};
  for (const auto &[key, value] : optional)
    if (!value->empty()) line(fmt::format("{}\t{}", key, *value));
  for (const UninstallShortcut &s : list.shortcuts)
    line(fmt::format("{}\t{}\t{}\t{}", s.desktop ? "desktop" : "start-menu", s.name, s.target,
                     s.arguments));
  // The CRC is padded to eight digits because the parser accepts no other length: 0x1A2B becomes
  // 00001A2B.
  for (const UninstallFile &f : list.files)
    line(fmt::format("file\t{}\t{:08X}\t{}", f.size, f.crc, f.name));
  return text;
}

bool ParseUninstallList(const std::string &text, UninstallList *list, std::string *why) {
  *list = UninstallList();
  size_t at = 0;
  for (unsigned number = 1; at <= text.size(); number++) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Without a further '\n', at moves past the size and ends the loop. A text that ends in one
    // yields a last empty line, which is skipped.
    at = end == std::string::npos ? text.size() + 1 : end + 1;
    // Lines ending in LF alone are accepted as well.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto refuse = [&](const std::string &reason) {
      *why = fmt::format("line {}: {}", number, reason);
      return false;
    };
    if (number == 1) {
      if (line != kSignature) return refuse(fmt::format("no '{}'", kSignature));
      continue;
    }
    if (line.empty()) continue;
    std::vector<std::string> f = Split(line, 4);
    if (f[0] == "file") {
      // At most 19 digits keep stoull in range, as 9999999999999999999 is below 2^64, and eight
      // hex digits fit 32 bits. Both conversions rely on these tests.
      if (f.size() != 4 || !IsDigits(f[1], "0123456789") || f[1].size() > 19 || f[2].size() != 8 ||
          !IsDigits(f[2], "0123456789ABCDEFabcdef") || !IsSafeListedName(f[3]))
        return refuse("a file line that is not size, CRC-32 and a name inside the folder");
      list->files.push_back({f[3], std::stoull(f[1]), (uint32_t)std::stoul(f[2], nullptr, 16)});
    } else if (f[0] == "start-menu" || f[0] == "desktop") {
      // A shortcut's name must be a single part, while its target may lie in a subfolder.
      if (f.size() != 4 || !IsSafeListedName(f[1]) || f[1].find('\\') != std::string::npos ||
          !IsSafeListedName(f[2]))
        return refuse("a shortcut line that is not a name, a file inside the folder and arguments");
      list->shortcuts.push_back({f[0] == "desktop", f[1], f[2], f[3]});
    } else if (f.size() == 2) {
      // The two arrays run in parallel. An unknown key is passed over, and of a repeated key the
      // last value stays.
      std::string *fields[] = {&list->id,   &list->name, &list->version,  &list->publisher,
                               &list->icon, &list->run,  &list->arguments};
      const char *keys[] = {"id", "name", "version", "publisher", "icon", "run", "arguments"};
      for (size_t i = 0; i < 7; i++)
        if (f[0] == keys[i]) *fields[i] = f[1];
    }
  }
  bool control = false;
  for (unsigned char c : list->id) control |= c < 32;
  if (list->id.empty() || list->id.size() > 200 || list->id.find('\\') != std::string::npos ||
      control)
    return *why = "no id that can name a registry key", false;
  if (list->name.empty()) return *why = "no name", false;
  if (!list->icon.empty() && !IsSafeListedName(list->icon))
    return *why = "an icon that is no file inside the folder", false;
  return true;
}
