/*
 * Reads and rewrites the level attribute by scanning the manifest's bytes, without an XML parser,
 * so the text around the value is never reformatted. LevelValues finds the place of each value,
 * and both SetExecutionLevel and ExecutionLevelOf work from its spans. One table links the enum to
 * the command line's spelling and the manifest's.
 */
#include "execution_level.h"

#include <cstring>

namespace {
struct LevelName {
  ExecutionLevel level;
  const char *option, *manifest;
};
// Each enumerator needs a row: for one without, ManifestLevelName returns "" and SetExecutionLevel
// would write an empty level. A new level also needs its sentence in ExecutionLevelMeaning.
const LevelName kLevels[] = {
    {ExecutionLevel::kAsInvoker, "as-invoker", "asInvoker"},
    {ExecutionLevel::kHighestAvailable, "highest-available", "highestAvailable"},
    {ExecutionLevel::kRequireAdministrator, "require-administrator", "requireAdministrator"},
};

const char kElement[] = "requestedExecutionLevel";

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the value of one level attribute lies in the manifest.
struct ValueSpan {
  // Offsets into the manifest, without the quotes; they hold only until bytes before them are
  // inserted or removed.
  size_t at, length;
};

// The level attributes' values of the requestedExecutionLevel start tags (with or without a
// namespace prefix, as in <asmv3:requestedExecutionLevel ...>).
std::vector<ValueSpan> LevelValues(const std::vector<uint8_t> &m) {
  std::vector<ValueSpan> spans;
  const size_t n = m.size(), name = sizeof kElement - 1;
  // Starts at 1 because the byte before the name is examined. In an end tag that byte is '/', or a
  // prefix that leads back to '/', so end tags are passed over.
  for (size_t i = 1; i + name <= n; i++) {
    if (memcmp(&m[i], kElement, name) != 0 || (m[i - 1] != '<' && m[i - 1] != ':')) continue;
    if (m[i - 1] == ':') {  // the prefix must lead back to the tag's '<'
      // For "<asmv3:requestedExecutionLevel" p walks back from the colon over "asmv3" and stops
      // just behind '<'. In text such as "see x:requestedExecutionLevel" it stops at the space,
      // and the match is dropped.
      size_t p = i - 1;
      while (p > 0 && m[p - 1] != '<' && m[p - 1] != '>' && !IsSpace(m[p - 1])) p--;
      if (p == 0 || m[p - 1] != '<') continue;
    }
    size_t p = i + name;
    // Rejects a longer element name that merely begins with this one.
    if (p < n && !IsSpace(m[p]) && m[p] != '/' && m[p] != '>') continue;
    // The attributes, up to the tag's end: name = "value" or name = 'value'.
    while (p < n && m[p] != '>' && m[p] != '/') {
      while (p < n && IsSpace(m[p])) p++;
      size_t start = p;
      while (p < n && !IsSpace(m[p]) && m[p] != '=' && m[p] != '>' && m[p] != '/') p++;
      const size_t nameLength = p - start;
      while (p < n && IsSpace(m[p])) p++;
      // Without a name and '=' the rest of the tag is given up; values already found in it are
      // kept. The empty name also covers blanks before the closing '>' or '/'.
      if (nameLength == 0 || p >= n || m[p] != '=') break;
      p++;
      while (p < n && IsSpace(m[p])) p++;
      if (p >= n || (m[p] != '"' && m[p] != '\'')) break;
      // The value runs to the same kind of quote, so a '>', '/' or other quote inside it does not
      // end the tag.
      const uint8_t quote = m[p++];
      const size_t value = p;
      while (p < n && m[p] != quote) p++;
      if (p >= n) break;
      // The length is compared first, so "levels" does not match and memcmp stays inside the name.
      if (nameLength == 5 && memcmp(&m[start], "level", 5) == 0)
        spans.push_back({value, p - value});
      p++;
    }
    // Scanning resumes behind what was parsed. p is already past the element name, so the loop
    // always moves forward.
    i = p;
  }
  return spans;
}
}  // namespace

// The match is exact, including case, and *level is left untouched when none is found.
bool ParseExecutionLevel(const std::string &text, ExecutionLevel *level) {
  for (const LevelName &name : kLevels)
    if (text == name.option) {
      *level = name.level;
      return true;
    }
  return false;
}

const char *ManifestLevelName(ExecutionLevel level) {
  for (const LevelName &name : kLevels)
    if (name.level == level) return name.manifest;
  return "";
}

const char *ExecutionLevelMeaning(const std::string &manifestName) {
  if (manifestName == "asInvoker") return "runs with the rights of the user who starts it";
  if (manifestName == "highestAvailable")
    return "an administrator is asked to elevate; a standard user runs it with their own rights";
  if (manifestName == "requireAdministrator")
    return "Windows asks for an administrator's rights at every start";
  if (manifestName.empty())
    return "none asked for: Windows may guess from a name like setup.exe that it must elevate";
  return "a level Windows does not know: the package does not start";
}

bool SetExecutionLevel(std::vector<uint8_t> &manifest, ExecutionLevel level) {
  const std::vector<ValueSpan> spans = LevelValues(manifest);
  const char *text = ManifestLevelName(level);
  const size_t length = strlen(text);
  // From the last to the first, so that the earlier spans keep their offsets.
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    // The erase invalidates this iterator, so the insertion point is computed again from the
    // offset. Changing asInvoker (9 bytes) to requireAdministrator (20) moves everything behind it
    // by 11 bytes.
    auto at = manifest.begin() + span->at;
    manifest.erase(at, at + span->length);
    manifest.insert(manifest.begin() + span->at, text, text + length);
  }
  return !spans.empty();
}

std::string ExecutionLevelOf(const std::vector<uint8_t> &manifest) {
  const std::vector<ValueSpan> spans = LevelValues(manifest);
  if (spans.empty()) return "";
  return std::string(manifest.begin() + spans[0].at,
                     manifest.begin() + spans[0].at + spans[0].length);
}
