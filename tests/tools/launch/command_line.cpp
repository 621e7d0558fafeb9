/*
 * Takes the launcher's raw command line apart and builds the one for the program. A single cursor
 * moves over the raw text: past the launcher's name, through pairs of option and value up to the
 * -- separator, then past the program. What is left behind the cursor is kept unsplit as the
 * program's arguments, unless a file supplies them.
 */
#include "command_line.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One token as Windows programs split their command lines for paths: a quoted run (the quotes
// dropped) or a run up to the next blank. Paths never hold quotes, so no escapes are needed.
bool NextToken(const char *&p, std::string &token) {
  while (IsBlank(*p)) ++p;
  // False means the end of the line only; an empty pair of quotes yields true with an empty token.
  if (!*p) return false;
  token.clear();
  if (*p == '"') {
    for (++p; *p && *p != '"'; ++p) token += *p;
    if (*p == '"') ++p;
  } else {
    for (; *p && !IsBlank(*p); ++p) token += *p;
  }
  return true;
}

bool ReadWholeFile(const std::string &path, std::string &bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

std::string ParseLaunchCommandLine(const char *raw, LaunchOptions &options) {
  const char *p = raw;
  std::string token, argsFile;
  NextToken(p, token);  // the launcher itself
  for (;;) {
    if (!NextToken(p, token)) return "missing -- PROGRAM";
    // Seen only where an option name is due; after --cwd, for instance, -- is taken as the value.
    if (token == "--") break;
    std::string value;
    if (!NextToken(p, value)) return "option " + token + " needs a value";
    if (token == "--timeout") {
      char *end = nullptr;
      options.timeoutSeconds = std::strtod(value.c_str(), &end);
      // Trailing text such as 5x fails on *end; an empty value converts to 0 and fails the range
      // test.
      if (*end || options.timeoutSeconds <= 0) return "bad --timeout " + value;
    } else if (token == "--script") {
      options.scriptPath = value;
    } else if (token == "--shots") {
      options.shotsDir = value;
    } else if (token == "--cwd") {
      options.workDir = value;
    } else if (token == "--args-file") {
      argsFile = value;
    } else if (token == "--show") {
      char *end = nullptr;
      long show = std::strtol(value.c_str(), &end, 10);
      // The upper bound is what fits the WORD that Start stores it in.
      if (*end || end == value.c_str() || show < 0 || show > 0xFFFF) return "bad --show " + value;
      options.showCommand = static_cast<int>(show);
    } else if (token == "--env") {
      if (value.find('=') == std::string::npos || value[0] == '=') return "bad --env " + value;
      options.environment.push_back(value);
    } else {
      return "unknown option " + token;
    }
  }
  if (!NextToken(p, options.program)) return "missing PROGRAM after --";
  // Skips one blank only: with two spaces before x, rest begins with a space.
  if (IsBlank(*p)) ++p;
  options.rest = p;
  if (!argsFile.empty()) {
    if (!options.rest.empty()) return "--args-file and arguments after PROGRAM both given";
    if (!ReadWholeFile(argsFile, options.rest)) return "cannot read --args-file " + argsFile;
  }
  return "";
}

std::string ChildCommandLine(const LaunchOptions &options) {
  std::string line = "\"" + options.program + "\"";
  if (!options.rest.empty()) line += " " + options.rest;
  return line;
}
