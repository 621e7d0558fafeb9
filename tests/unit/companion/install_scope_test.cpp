// Whether an install is for all users or for one: Wine gives every program an elevated token, as
// Windows does with UAC turned off, for the built-in Administrator or "Run as administrator",
// so the folder alone decides here.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

#include "companion_test_support.h"
#include "install_folder.h"
#include "uninstall_entry.h"

namespace {
std::wstring Known(int id) {
  WCHAR path[MAX_PATH] = L"";
  EXPECT_EQ(S_OK, SHGetFolderPathW(0, id, 0, SHGFP_TYPE_CURRENT, path));
  return path;
}

TEST(InstallScope, AnElevatedInstallIntoTheUsersOwnFolderStaysTheUsers) {
  ASSERT_TRUE(IsElevated());
  const struct {
    std::wstring folder;
    bool allUsers;
  } cases[] = {
      {Known(CSIDL_LOCAL_APPDATA) + L"\\Programs\\SatchelScope", false},  // %7%
      {Known(CSIDL_APPDATA) + L"\\SatchelScope", false},
      {Known(CSIDL_PROFILE) + L"\\Tools\\SatchelScope", false},
      {Known(CSIDL_PROGRAM_FILES) + L"\\SatchelScope", true},  // %1%
      {L"C:\\SatchelScope", true},
  };
  for (const auto &c : cases) {
    std::wstring parent = c.folder.substr(0, c.folder.rfind(L'\\'));
    bool madeParent = CreateDirectoryW(parent.c_str(), 0);
    ASSERT_TRUE(CreateDirectoryW(c.folder.c_str(), 0) || GetLastError() == ERROR_ALREADY_EXISTS);
    EXPECT_EQ(!c.allUsers, IsUsersOwnFolder(c.folder.c_str())) << c.folder;
    EXPECT_EQ(c.allUsers, IsForAllUsers(c.folder.c_str())) << c.folder;
    RemoveDirectoryW(c.folder.c_str());
    if (madeParent) RemoveDirectoryW(parent.c_str());
  }
}
}  // namespace
