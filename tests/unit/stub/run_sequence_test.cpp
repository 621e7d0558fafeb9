#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"
#include "base/system_libraries.h"
#include "startup/startup.h"
#include "stub_test_support.h"

namespace {
std::string ModulePath(HMODULE module) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(module, path, MAX_PATH);
  return path;
}

TEST(RunSequence, StartUpPreparesAndCleanUpReleasesOnce) {
  memset(&runState, 0, sizeof runState);
  memset(&packageSettings, 0, sizeof packageSettings);
  RestrictDllSearch();
  // This test program carries no package, so start-up stops at the package reader; everything
  // before it must be in place all the same, and the clean-up must release it.
  EXPECT_EQ(kCodeNoData, StartUp(GetModuleHandleA(0), "/S", 1));
  EXPECT_EQ(0, runState.silent) << "the switches are read only after the settings";
  ASSERT_NE(nullptr, runState.scratchText);
  ASSERT_NE(nullptr, runState.workingFolder);
  EXPECT_STREQ("", runState.workingFolder);
  ASSERT_NE(nullptr, folderVariables.tempFolder);
  ASSERT_NE(nullptr, runState.richEditLibrary);
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  EXPECT_EQ(0, _strnicmp(system, ModulePath(runState.richEditLibrary).c_str(), strlen(system)))
      << "the rich-edit library comes from the system folder: "
      << ModulePath(runState.richEditLibrary);

  EXPECT_EQ(0, CleanUp());
  EXPECT_EQ(nullptr, runState.richEditLibrary);
  EXPECT_EQ(nullptr, runState.scratchText);
  EXPECT_EQ(nullptr, folderVariables.tempFolder);
  char sentinel[] = "kept";
  runState.scratchText = sentinel;  // a second clean-up must not touch anything
  EXPECT_EQ(0, CleanUp());
  EXPECT_EQ(sentinel, runState.scratchText);
  runState.scratchText = nullptr;
}
}  // namespace
