#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <stdio.h>

#include <string>

#include "base/primitives.h"
#include "base/run_state.h"
#include "startup/startup.h"
#include "stub_test_support.h"

namespace {
char v1[] = "C:\\PF", v2[] = "C:\\CF", v3[] = "C:\\WIN", v4[] = "C:\\WIN\\SYS",
     v5[] = "C:\\WIN\\ShellNew", v6[] = "C:\\TMP", v7[] = "C:\\U\\Local\\Programs", root[] = "D:\\";

std::string Expand(const char *text) {
  char out[kPathSize];
  memset(out, 'x', sizeof out);
  ExpandFolderVariables(text, out);
  return out;
}

TEST(ExpandFolderVariables, ReferencesAndPercentSigns) {
  ResetRunState();
  folderVariables = {v1, v2, v3, v4, v5, v6, v7};
  const struct {
    const char *in, *out;
  } cases[] = {
      {"%3%\\Sub", "C:\\WIN\\Sub"},
      {"%3%\\\\Sub", "C:\\WIN\\Sub"},
      {"%1", "C:\\PF"},
      {"%1x", "C:\\PFx"},   // no closing percent: the next character stays
      {"%12%", "C:\\PF2"},  // variable 1, then the digit 2; the final % is dropped
      {"100%", "100"},
      {"%%3%", "C:\\WIN"},
      {"a%0%b%8%c%9%d", "abcd"},
      {"%7%\\App", "C:\\U\\Local\\Programs\\App"},
      {"%x%4%",
       "x"
       "C:\\WIN\\SYS"},
      {"%6%\\%5%", "C:\\TMP\\C:\\WIN\\ShellNew"},
      {"a\\\\\\b", "a\\\\b"},  // three backslashes become two
      {"a\\\\b", "a\\b"},
      {"\\\\server\\share", "\\server\\share"},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(c.out, Expand(c.in)) << c.in;
}

TEST(ExpandFolderVariables, MissingVariableAndDriveRoot) {
  ResetRunState();
  folderVariables = {nullptr, v2, root, v4, v5, v6, v7};
  EXPECT_EQ("[]", Expand("[%1%]"));
  EXPECT_EQ("D:\\Program", Expand("%3%\\Program"));  // a root's backslash and the text's meet
}

TEST(ExpandFolderVariables, LongResultIsCutToFit) {
  ResetRunState();
  std::string longFolder(250, 'a');
  folderVariables = {&longFolder[0], v2, v3, v4, v5, v6, v7};
  std::string out = Expand("%1%\\0123456789\\more");
  EXPECT_EQ(kPathSize - 1, out.size());
  EXPECT_EQ(longFolder + "\\01234567", out);
}

TEST(ExpandFolderVariables, DbcsTrailBackslashIsNotASeparator) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932";
  ResetRunState();
  folderVariables = {v1, v2, v3, v4, v5, v6, v7};
  // 0x95 0x5C is one character in code page 932; the separator after it must stay.
  EXPECT_EQ("C:\\WIN\\\x95\x5C\\Sub", Expand("%3%\\\x95\x5C\\Sub"));
}

TEST(ExpandFolderVariables, DbcsCharacterAtTheLimitEndsTheExpansion) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932";
  ResetRunState();
  std::string longFolder(258, 'a');
  folderVariables = {&longFolder[0], v2, v3, v4, v5, v6, v7};
  // 258 bytes, then a double-byte character that would end at byte 260: it and the single
  // bytes after it are left out, so the result is a prefix of the full expansion.
  EXPECT_EQ(longFolder, Expand("%1%\x88\x9F"
                               "xy"));
}

TEST(ReadFolderValue, AtMost259CharactersAndOnlyStrings) {
  ResetRunState();
  HKEY key;
  char name[64];
  snprintf(name, sizeof name, "Software\\SatchelTests\\folders-%lu", GetCurrentProcessId());
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0));
  std::string v259(259, 'p'), v260(260, 'q');
  DWORD number = 7;
  RegSetValueExA(key, "v259", 0, REG_SZ, (const BYTE *)v259.c_str(), 260);
  RegSetValueExA(key, "v260", 0, REG_SZ, (const BYTE *)v260.c_str(), 261);
  RegSetValueExA(key, "unterminated", 0, REG_SZ, (const BYTE *)v260.data(), 260);
  RegSetValueExA(key, "expand", 0, REG_EXPAND_SZ, (const BYTE *)"C:\\E", 5);
  RegSetValueExA(key, "number", 0, REG_DWORD, (const BYTE *)&number, 4);
  const struct {
    const char *value;
    std::string expected;
  } cases[] = {
      {"v259", v259},                             // the whole 260 bytes with its terminator
      {"v260", ""},                               // longer than a path: not cut to another folder
      {"unterminated", ""}, {"expand", "C:\\E"},  // unterminated too, and short
      {"number", ""},       {"missing", ""},
  };
  for (const auto &c : cases) {
    char *text = ReadFolderValue(key, c.value);
    ASSERT_NE(nullptr, text) << c.value;
    EXPECT_EQ(c.expected, text) << c.value;
    MemFree(text);
  }
  RegCloseKey(key);
  RegDeleteKeyA(HKEY_CURRENT_USER, name);
}

std::wstring Wide(const std::string &text) {
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, MAX_PATH);
  return wide;
}

std::wstring LongName(const std::string &text) {
  WCHAR wide[MAX_PATH];
  DWORD n = GetLongPathNameW(Wide(text).c_str(), wide, MAX_PATH);
  return n && n < MAX_PATH ? wide : L"<none>";
}

TEST(LoadFolderVariables, TempFolderOutsideTheCodePageIsNamedByItsShortForm) {
  if (GetACP() != 1252) GTEST_SKIP() << "the Western run";
  ResetRunState();
  std::wstring cyrillic =
      Wide(MakeScratchFolder("temp")) + L"\\\x041A\x0438\x0440\x0438\x043B\x043B\x0438\x0446\x0430";
  ASSERT_TRUE(CreateDirectoryW(cyrillic.c_str(), 0));
  ASSERT_EQ(kOk, LoadWithTemp(cyrillic));
  std::string temp = folderVariables.tempFolder;
  // Wine makes short names on its drives, so the folder keeps its own place: no '?' in the name,
  // the folder is there, and its long form is the Cyrillic folder.
  EXPECT_EQ(std::string::npos, temp.find('?')) << temp;
  EXPECT_EQ(1, PathExists(temp.c_str(), kAttributeFolder)) << temp;
  EXPECT_TRUE(lstrcmpiW(cyrillic.c_str(), LongName(temp).c_str()) == 0) << temp;
  ReleaseFolderVariables();
}

TEST(AnsiFolderName, OwnNameShortFormOrNone) {
  if (GetACP() != 1252) GTEST_SKIP() << "the Western run";
  ResetRunState();
  std::string base = MakeScratchFolder("ansi");
  char out[kPathSize];
  ASSERT_EQ(kOk, AnsiFolderName(Wide(base).c_str(), out));
  EXPECT_EQ(base, out);
  // Best fit would give "zloty", another folder: the short form names this one.
  std::wstring polish = Wide(base) + L"\\z\x0142oty";
  ASSERT_TRUE(CreateDirectoryW(polish.c_str(), 0));
  ASSERT_EQ(kOk, AnsiFolderName(polish.c_str(), out));
  EXPECT_NE(base + "\\zloty", out);
  EXPECT_TRUE(lstrcmpiW(polish.c_str(), LongName(out).c_str()) == 0) << out;
  // A folder that is not there has no short form: nothing names it.
  memset(out, 'x', sizeof out);
  EXPECT_EQ(kCodeTempFolderName, AnsiFolderName((polish + L"\\\x0414").c_str(), out));
  EXPECT_STREQ("", out);
}

TEST(LoadFolderVariables, WellKnownFolders) {
  ResetRunState();
  ASSERT_EQ(kOk, LoadFolderVariables());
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
  // %7%: the local application data's Programs folder (which need not exist yet).
  char local[kPathSize];
  ASSERT_EQ(S_OK, SHGetFolderPathA(0, CSIDL_LOCAL_APPDATA, 0, SHGFP_TYPE_CURRENT, local));
  ASSERT_NE(nullptr, folderVariables.localPrograms);
  EXPECT_EQ(std::string(local) + "\\Programs", folderVariables.localPrograms);
  ReleaseFolderVariables();
}

TEST(LoadFolderVariables, UnusableTempFallsBackUnderWindows) {
  ResetRunState();
  char saved[kPathSize];
  GetEnvironmentVariableA("TMP", saved, kPathSize);
  std::string missing = MakeScratchFolder("gone") + "\\not\\there";
  SetEnvironmentVariableA("TMP", missing.c_str());
  SetEnvironmentVariableA("TEMP", missing.c_str());
  EXPECT_EQ(kOk, LoadFolderVariables());
  SetEnvironmentVariableA("TMP", saved);
  SetEnvironmentVariableA("TEMP", saved);
  char windows[kPathSize];
  GetWindowsDirectoryA(windows, kPathSize);
  EXPECT_EQ(std::string(windows) + "\\Temp", folderVariables.tempFolder);
  EXPECT_EQ(1, PathExists(folderVariables.tempFolder, kAttributeFolder));
  ReleaseFolderVariables();
}
}  // namespace
