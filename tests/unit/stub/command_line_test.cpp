#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"
#include "startup/startup.h"
#include "stub_test_support.h"

namespace {
struct CommandCase {
  const char *line;
  int silent;
  const char *extra;   // null: no A switch
  const char *folder;  // null: no D= switch
};

const CommandCase kCases[] = {
    {"", 0, nullptr, nullptr},
    {"/S", 1, nullptr, nullptr},
    {"-s", 1, nullptr, nullptr},
    {"  \t/s  ", 1, nullptr, nullptr},
    {"x /S", 1, nullptr, nullptr},               // a switch after another argument
    {"x:\\my-setup\\pkg", 0, nullptr, nullptr},  // inside a path: no switch
    {"x:\\sub-area\\pkg", 0, nullptr, nullptr},
    {"x/S", 0, nullptr, nullptr},  // not at the word's start
    {"/Sx /s/a -S- --s //s", 0, nullptr,
     nullptr},  // a letter is a switch only as a word of its own
    {"/q /x /LOG=a.txt /VERYSILENT", 0, nullptr, nullptr},  // other installers' switches
    {"/", 0, nullptr, nullptr},
    {"-", 0, nullptr, nullptr},
    {"/A", 0, "", nullptr},             // empty but present
    {"-a   x /S", 0, "x /S", nullptr},  // everything after A is text, the later S included
    {"/S /a hello  world ", 1, "hello  world ", nullptr},
    {"/a\t\tz", 0, "z", nullptr},
    {"/Ax /S", 1, nullptr, nullptr},  // /Ax is no A switch
    {"/S /A x:\\my-stuff\\a -s /a", 1, "x:\\my-stuff\\a -s /a", nullptr},
    {"/D=C:\\Apps\\X", 0, nullptr, "C:\\Apps\\X"},
    {"/s -d=C:\\Program Files\\My App", 1, nullptr, "C:\\Program Files\\My App"},
    {"/S /D=  C:\\a  b \t ", 1, nullptr, "C:\\a  b"},  // blanks around it dropped, inside kept
    {"/D=C:\\my-stuff\\x /S /A y", 0, nullptr, "C:\\my-stuff\\x /S /A y"},  // the first takes all
    {"/A y /D=C:\\x", 0, "y /D=C:\\x", nullptr},
    {"/D=", 0, nullptr, ""},
    {"/D=%1%\\X", 0, nullptr, "%1%\\X"},  // as written: no folder variables
    {"/Dx=C:\\x /D C:\\x", 0, nullptr, nullptr},
};

TEST(ParseCommandLine, SwitchesAreWordsOfTheirOwn) {
  char chosen[kPathSize] = "C:\\Preset";
  for (const CommandCase &c : kCases) {
    ResetRunState();
    runState.chosenFolder = chosen;
    EXPECT_EQ(0, ParseCommandLine(c.line)) << c.line;
    EXPECT_EQ(c.silent, runState.silent) << c.line;
    EXPECT_EQ(c.silent ? 2 : 0, runState.overwriteMode) << c.line;
    if (c.extra) {
      ASSERT_NE(nullptr, runState.extraArguments) << c.line;
      EXPECT_STREQ(c.extra, runState.extraArguments) << c.line;
    } else {
      EXPECT_EQ(nullptr, runState.extraArguments) << c.line;
    }
    if (c.folder) {
      ASSERT_NE(nullptr, runState.commandFolder) << c.line;
      EXPECT_STREQ(c.folder, runState.commandFolder) << c.line;
    } else {
      EXPECT_EQ(nullptr, runState.commandFolder) << c.line;
    }
    EXPECT_STREQ("C:\\Preset", chosen) << "the package's folder stays until the run takes it";
  }
}

TEST(ParseCommandLine, FolderSwitchRefusedWithoutTargetFolder) {
  for (const char *line : {"/D=C:\\x", "/S -d=C:\\x", "-d="}) {
    ResetRunState();
    EXPECT_EQ(kCodeNoDestination, ParseCommandLine(line)) << line;
    EXPECT_EQ(nullptr, runState.commandFolder) << line;
  }
  ResetRunState();
  EXPECT_EQ(0, ParseCommandLine("/A /D=C:\\x")) << "text of the follow-up program";
}

// The stripped test program holds no package, so the longest name is 0: a folder fits while
// the folder, its backslash and a terminator leave a character for a name.
struct FolderCase {
  std::string folder;
  int32_t code;
};

TEST(TakeCommandFolder, FullPathsThatFitBecomeTheTarget) {
  const std::string fits = "C:\\" + std::string(254, 'a');  // 257, 258 with its backslash
  const FolderCase cases[] = {
      {"C:\\Apps", kOk},
      {"z:\\", kOk},
      {"\\\\server\\share", kOk},
      {"\\\\server\\share\\sub dir", kOk},
      {fits, kOk},
      {fits + "\\", kOk},
      {fits + "a", kCodeFolderTooLong},
      {std::string(300, 'a'), kCodeFolderTooLong},
      {"", kCodeFolderNotFull},
      {"Apps", kCodeFolderNotFull},
      {"sub\\Apps", kCodeFolderNotFull},
      {"\\Apps", kCodeFolderNotFull},
      {"C:", kCodeFolderNotFull},  // the current folder of drive C, not its root
      {"C:Apps", kCodeFolderNotFull},
      {"1:\\Apps", kCodeFolderNotFull},
      {"\\\\", kCodeFolderNotFull},
      {"\\\\server", kCodeFolderNotFull},
      {"\\\\server\\", kCodeFolderNotFull},
      {"\\\\\\share", kCodeFolderNotFull},
      {"\\\\server\\\\share", kCodeFolderNotFull},
      {"%1%\\Apps", kCodeFolderNotFull},
      {"\"C:\\Apps\"", kCodeFolderNotFull},  // quotes are part of the text
  };
  char chosen[kPathSize];
  for (const FolderCase &c : cases) {
    ResetRunState();
    strcpy(chosen, "C:\\Preset");
    runState.chosenFolder = chosen;
    runState.commandFolder = const_cast<char *>(c.folder.c_str());
    EXPECT_EQ(c.code, TakeCommandFolder()) << c.folder;
    EXPECT_EQ(c.code == kOk ? c.folder : std::string("C:\\Preset"), chosen) << c.folder;
  }
  ResetRunState();
  strcpy(chosen, "C:\\Preset");
  runState.chosenFolder = chosen;
  EXPECT_EQ(kOk, TakeCommandFolder()) << "no folder given";
  EXPECT_STREQ("C:\\Preset", chosen);
}
}  // namespace
