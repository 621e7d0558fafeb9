// The companion's path helpers: what lies inside the install folder, names compared as the file
// system compares them, and paths that never outgrow their buffers.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "text.h"

namespace {
TEST(CompanionText, InsideTheFolderAndNoFurther) {
  EXPECT_TRUE(IsInside(L"C:\\App\\bin\\x.exe", L"C:\\App"));
  EXPECT_TRUE(IsInside(L"c:\\app\\x", L"C:\\APP\\"));
  EXPECT_FALSE(IsInside(L"C:\\Apple\\x", L"C:\\App")) << "a longer name, not a folder below";
  EXPECT_FALSE(IsInside(L"C:\\App", L"C:\\App"));
  EXPECT_FALSE(IsInside(L"C:\\x", L""));
}

TEST(CompanionText, NamesCompareAsTheFileSystemDoes) {
  EXPECT_TRUE(SameName(L"Satchel-Uninstall.EXE", L"satchel-uninstall.exe"));
  EXPECT_TRUE(SameName(L"\u042f.txt", L"\u044f.TXT"));  // Я я
  EXPECT_FALSE(SameName(L"\u50b2", L"\u642c"));         // 傲 搬
}

TEST(CompanionText, JoinedPathsFitOrAreLeftAlone) {
  wchar_t path[kPathSize] = L"C:\\App";
  ASSERT_TRUE(JoinPath(path, L"bin"));
  EXPECT_STREQ(path, L"C:\\App\\bin");
  wchar_t root[kPathSize] = L"C:\\";
  ASSERT_TRUE(JoinPath(root, L"x"));
  EXPECT_STREQ(root, L"C:\\x");
  std::wstring name(kPathSize - wcslen(path) - 1, L'a');
  EXPECT_FALSE(JoinPath(path, name.c_str()));
  EXPECT_STREQ(path, L"C:\\App\\bin") << "unchanged";
  name.pop_back();
  EXPECT_TRUE(JoinPath(path, name.c_str())) << "259 characters and the terminator";
}

TEST(CompanionText, StripsAFinalBackslashButNotARoots) {
  wchar_t folder[] = L"C:\\App\\", root[] = L"C:\\";
  StripBackslash(folder);
  StripBackslash(root);
  EXPECT_STREQ(folder, L"C:\\App");
  EXPECT_STREQ(root, L"C:\\");
}
}  // namespace
