#include <windows.h>

#include <string>
#include <vector>

#include "entry.h"

namespace {
std::string Utf8Of(const wchar_t *text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out((size_t)n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize((size_t)n - 1);
  return out;
}
}  // namespace

// Windows hands a program its command line in UTF-16; the ANSI argv of main would turn every
// character outside the code page into '?', and a file named so could not be found. satchel
// takes its arguments in UTF-8 on every system, so they are converted here once.
int wmain(int argc, wchar_t **wargv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; i++) args.push_back(Utf8Of(wargv[i]));
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  return RunSatchel(argc, argv.data());
}
