#include <gtest/gtest.h>

#include <string>

#include "run_state.h"
#include "startup/startup.h"
#include "stub_test_support.h"
#include "extract/primitives.h"

namespace {
char v1[] = "C:\\PF", v2[] = "C:\\CF", v3[] = "C:\\WIN", v4[] = "C:\\WIN\\SYS",
     v5[] = "C:\\WIN\\ShellNew", v6[] = "C:\\TMP", root[] = "D:\\";

std::string Expand(const char *text) {
  char out[kPathSize];
  memset(out, 'x', sizeof out);
  ExpandFolderVariables(text, out);
  return out;
}

TEST(ExpandFolderVariables, ReferencesAndPercentSigns) {
  ResetRunState();
  folderVariables = {v1, v2, v3, v4, v5, v6};
  const struct {
    const char *in, *out;
  } cases[] = {
      {"%3%\\Sub", "C:\\WIN\\Sub"},
      {"%3%\\\\Sub", "C:\\WIN\\Sub"},
      {"%1", "C:\\PF"},
      {"%1x", "C:\\PFx"},          // no closing percent: the next character stays
      {"%12%", "C:\\PF2"},         // variable 1, then the digit 2; the final % is dropped
      {"100%", "100"},
      {"%%3%", "C:\\WIN"},
      {"a%0%b%7%c%8%d%9%e", "abcde"},
      {"%x%4%", "x" "C:\\WIN\\SYS"},
      {"%6%\\%5%", "C:\\TMP\\C:\\WIN\\ShellNew"},
      {"a\\\\\\b", "a\\\\b"},        // three backslashes become two
      {"a\\\\b", "a\\b"},
      {"\\\\server\\share", "\\server\\share"},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(c.out, Expand(c.in)) << c.in;
}

TEST(ExpandFolderVariables, MissingVariableAndDriveRoot) {
  ResetRunState();
  folderVariables = {nullptr, v2, root, v4, v5, v6};
  EXPECT_EQ("[]", Expand("[%1%]"));
  EXPECT_EQ("D:\\Program", Expand("%3%\\Program"));  // a root's backslash and the text's meet
}

TEST(ExpandFolderVariables, LongResultIsCutToFit) {
  ResetRunState();
  std::string longFolder(250, 'a');
  folderVariables = {&longFolder[0], v2, v3, v4, v5, v6};
  std::string out = Expand("%1%\\0123456789\\more");
  EXPECT_EQ(kPathSize - 1, out.size());
  EXPECT_EQ(longFolder + "\\01234567", out);
}

TEST(ExpandFolderVariables, DbcsTrailBackslashIsNotASeparator) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932";
  ResetRunState();
  folderVariables = {v1, v2, v3, v4, v5, v6};
  // 0x95 0x5C is one character in code page 932; the separator after it must stay.
  EXPECT_EQ("C:\\WIN\\\x95\x5C\\Sub", Expand("%3%\\\x95\x5C\\Sub"));
}

TEST(LoadFolderVariables, WellKnownFolders) {
  ResetRunState();
  LoadFolderVariables();
  char windows[kPathSize], system[kPathSize];
  GetWindowsDirectoryA(windows, kPathSize);
  GetSystemDirectoryA(system, kPathSize);
  EXPECT_STREQ(windows, folderVariables.windowsFolder);
  EXPECT_STREQ(system, folderVariables.systemFolder);
  EXPECT_EQ(std::string(windows) + "\\ShellNew", folderVariables.windowsSubfolder);
  ASSERT_NE(nullptr, folderVariables.registryFolder1);
  EXPECT_NE(0u, strlen(folderVariables.registryFolder1));  // Program Files
  ASSERT_NE(nullptr, folderVariables.tempFolder);
  std::string temp = folderVariables.tempFolder;
  ASSERT_FALSE(temp.empty());
  EXPECT_NE('\\', temp.back());
  EXPECT_EQ(1, PathExists(temp.c_str(), kAttributeFolder));
  ReleaseFolderVariables();
}

TEST(LoadFolderVariables, UnusableTempFallsBackUnderWindows) {
  ResetRunState();
  char saved[kPathSize];
  GetEnvironmentVariableA("TMP", saved, kPathSize);
  std::string missing = MakeScratchFolder("gone") + "\\not\\there";
  SetEnvironmentVariableA("TMP", missing.c_str());
  SetEnvironmentVariableA("TEMP", missing.c_str());
  LoadFolderVariables();
  SetEnvironmentVariableA("TMP", saved);
  SetEnvironmentVariableA("TEMP", saved);
  char windows[kPathSize];
  GetWindowsDirectoryA(windows, kPathSize);
  EXPECT_EQ(std::string(windows) + "\\Temp", folderVariables.tempFolder);
  EXPECT_EQ(1, PathExists(folderVariables.tempFolder, kAttributeFolder));
  ReleaseFolderVariables();
}
}  // namespace
