/*
 * Runs IsProgramFile over a table of paths: exe, bat and cmd count as programs in any letter case,
 * com does not.
 */
#include <gtest/gtest.h>

#include "finish/finish.h"

// The extension must match whole, so a trailing space is enough to refuse it.
TEST(IsProgramFile, ExtensionAfterTheLastDotInAnyCase) {
  const struct {
    const char *path;
    bool program;
  } cases[] = {
      {"setup.exe", true},
      {"C:\\Apps\\SETUP.EXE", true},
      {"install.Bat", true},
      {"run.cmd", true},
      {"old.com", false},
      {"readme.txt", false},
      {"setup.exe.txt", false},
      {"setup.ex", false},
      {"setup.exe ", false},
      {"noextension", false},
      {"C:\\tools.exe\\run", false},  // the last dot lies in a folder name
      {".exe", true},
  };
  for (const auto &c : cases) EXPECT_EQ(c.program, IsProgramFile(c.path)) << c.path;
}
