/*
 * Checks the file, folder and path-text helpers, mostly against real files in scratch folders,
 * reading the result back from disk instead of relying on return codes alone. Path helpers that
 * edit text do so in the caller's buffer, so the tests copy literals into writable arrays first.
 * Two tests expect that the machine has no drive Q.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/primitives.h"
#include "base/run_state.h"
#include "stub_test_support.h"

namespace {
// The steps build on one another and on a single file: it is missing, then created with "abc",
// then emptied, then refilled. Their order matters.
TEST(FileOpen, FlagValuesMapToAccessAndCreation) {
  std::string dir = MakeScratchFolder("open");
  std::string missing = dir + "\\missing.bin";
  {
    // Catches message boxes for this block only; a failed open must show none and just note the
    // failure for later.
    BoxCatcher catcher;
    char path[kPathSize];
    strcpy(path, missing.c_str());
    EXPECT_EQ(kNoFile, FileOpen(path, kOpenRead, 0));
    EXPECT_TRUE(catcher.boxes().empty()) << "the message the run ends with names the file";
    std::string noted = NotedFailure();
    EXPECT_EQ(0u, noted.find("\n\n" + missing + "\n")) << noted;
    // The 3 stands for the two line feeds before the name and the one after it, so anything longer
    // holds a reason too.
    EXPECT_GT(noted.size(), missing.size() + 3) << "and the system's reason after it";
    EXPECT_EQ(0, PathExists(path, 0));
  }
  char path[kPathSize];
  strcpy(path, missing.c_str());
  // _O_BINARY alone: read-write, open always, so the missing file is created empty.
  int32_t file = FileOpen(path, kOpenBinary, 0);
  ASSERT_NE(kNoFile, file);
  EXPECT_EQ(3u, FileWrite(file, "abc", 3));
  FileClose(file);
  EXPECT_EQ("abc", ReadFileBytes(missing));

  file = FileOpen(path, kOpenBinary | kOpenCreate | kOpenWrite, 0x180);  // truncates
  ASSERT_NE(kNoFile, file);
  // Origin 2 seeks from the end, so position 0 means the file is empty; 0 counts from the start
  // and 1 from the current position.
  EXPECT_EQ(0u, FileSeek(file, 0, 2));
  FileClose(file);
  EXPECT_EQ("", ReadFileBytes(missing));

  WriteFileBytes(missing, "0123456789");
  file = FileOpen(path, kOpenRead, 0);
  char buffer[16] = {};
  // From 4, three bytes give "456" and leave the position at 7; one further is 8, where only "89"
  // remains, so a read of 10 returns 2.
  EXPECT_EQ(4u, FileSeek(file, 4, 0));
  EXPECT_EQ(3u, FileRead(file, buffer, 3));
  EXPECT_STREQ("456", buffer);
  EXPECT_EQ(8u, FileSeek(file, 1, 1));
  EXPECT_EQ(2u, FileRead(file, buffer, 10));
  EXPECT_EQ(0u, FileWrite(file, "x", 1)) << "opened read-only";
  FileClose(file);
}

TEST(FileOpen, DriveRootRepairOnlyRightAfterTheColon) {
  std::string dir = MakeScratchFolder("root");  // C:\...\satchel-test-...
  ASSERT_EQ(':', dir[1]);
  WriteFileBytes(dir + "\\f.txt", "x");
  std::string doubled = dir.substr(0, 3) + "\\" + dir.substr(3) + "\\f.txt";
  char path[kPathSize];
  strcpy(path, doubled.c_str());
  int32_t file = FileOpen(path, kOpenRead, 0);
  ASSERT_NE(kNoFile, file);
  FileClose(file);
  EXPECT_EQ(dir + "\\f.txt", path) << "the caller's text is repaired in place";

  std::string later = dir + "\\\\f.txt";
  strcpy(path, later.c_str());
  // Whether this open succeeds is left to the system; only the unchanged text is checked.
  file = FileOpen(path, kOpenRead, 0);
  if (file != kNoFile) FileClose(file);
  EXPECT_EQ(later, path) << "a doubled backslash elsewhere is passed on unchanged";
}

// 0 means the folder is there at the end, whether or not it had to be made, and 1 means failure. A
// trailing backslash adds no further level.
TEST(MakeFolderPath, CreatesChainsAndReportsFailures) {
  std::string dir = MakeScratchFolder("mkdir");
  EXPECT_EQ(0, MakeFolderPath(dir.c_str())) << "already there";
  std::string deep = dir + "\\a\\b\\c";
  EXPECT_EQ(0, MakeFolderPath(deep.c_str()));
  EXPECT_EQ(1, PathExists(deep.c_str(), kAttributeFolder));
  std::string trailing = dir + "\\x\\y\\";
  EXPECT_EQ(0, MakeFolderPath(trailing.c_str()));
  EXPECT_EQ(1, PathExists((dir + "\\x\\y").c_str(), kAttributeFolder));
  EXPECT_EQ(1, MakeFolderPath("Q:\\no-such-drive\\folder"));
}

// The result is 1 when the parent is a usable folder text and 0 for C:\a, although "C:" is still
// written. With no separator it is also 0 but the output is left untouched, so 0 alone does not
// tell whether the buffer changed.
TEST(ParentFolder, CutsAtTheLastSeparator) {
  const struct {
    const char *path, *parent;
    int result;
  } cases[] = {
      {"C:\\a\\b", "C:\\a", 1}, {"C:\\a\\", "C:\\a", 1}, {"a/b/c", "a/b", 1},
      {"a\\b/c", "a\\b", 1},    {"C:\\a", "C:", 0},      {"\\a", "", 1},
  };
  for (const auto &c : cases) {
    char out[kPathSize] = "unchanged";
    EXPECT_EQ(c.result, ParentFolder(out, c.path)) << c.path;
    EXPECT_STREQ(c.parent, out) << c.path;
  }
  char out[kPathSize] = "unchanged";
  EXPECT_EQ(0, ParentFolder(out, "name"));
  EXPECT_STREQ("unchanged", out);
}

TEST(PathText, BackslashesAndRuns) {
  char text[kPathSize] = "";
  AddBackslash(text);
  EXPECT_STREQ("\\", text);
  AddBackslash(text);
  EXPECT_STREQ("\\", text);
  strcpy(text, "C:\\dir");
  AddBackslash(text);
  EXPECT_STREQ("C:\\dir\\", text);
  // The 7 is the length before the cut; the text left has 6 characters.
  EXPECT_EQ(7u, StripBackslash(text));
  EXPECT_STREQ("C:\\dir", text);
  text[0] = 0;
  // Empty text has no last character to look at and must stay empty.
  StripBackslash(text);
  EXPECT_STREQ("", text);

  char runs[] = "\\\\srv\\\\\\share\\x";
  // Source and destination may be the same buffer. Only runs of the given character shrink, so in
  // the next case "aa" stays while "bbb" becomes one b.
  CollapseRuns(runs, runs, '\\');
  EXPECT_STREQ("\\srv\\share\\x", runs);
  char other[kPathSize];
  CollapseRuns("aabbba", other, 'b');
  EXPECT_STREQ("aaba", other);
}

TEST(PathText, DbcsTrailByteIsNotABackslash) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932";
  char text[kPathSize] = "C:\\\x95\x5C";  // ends in a double-byte character
  AddBackslash(text);
  EXPECT_STREQ("C:\\\x95\x5C\\", text);
  // C:\亜\: the trail byte 9F of 88 9F is also a lead-byte value; the final 5C is a separator.
  char trail[kPathSize] = "C:\\\x88\x9F\\";
  AddBackslash(trail);
  EXPECT_STREQ("C:\\\x88\x9F\\", trail);
  char out[kPathSize];
  // The last 5C belongs to the double-byte character, so the cut falls at the backslash before it.
  EXPECT_EQ(1, ParentFolder(out, "C:\\a\\\x95\x5C"));
  EXPECT_STREQ("C:\\a", out);
  // Bytes 95 5C 5C: the first 5C is half a character, so there is one backslash here and no run to
  // shrink.
  char runs[] = "\x95\x5C\\x";
  CollapseRuns(runs, runs, '\\');
  EXPECT_STREQ("\x95\x5C\\x", runs);
}

// A mask of 0 accepts anything that exists.
TEST(PathExists, MaskSelectsFolders) {
  std::string dir = MakeScratchFolder("exists");
  WriteFileBytes(dir + "\\file", "1");
  EXPECT_EQ(1, PathExists(dir.c_str(), 0));
  EXPECT_EQ(1, PathExists(dir.c_str(), kAttributeFolder));
  EXPECT_EQ(1, PathExists((dir + "\\file").c_str(), 0));
  EXPECT_EQ(0, PathExists((dir + "\\file").c_str(), kAttributeFolder));
  EXPECT_EQ(0, PathExists((dir + "\\none").c_str(), 0));
}

TEST(DriveFreeBytes, QueryAndFailure) {
  EXPECT_EQ(0u, DriveFreeBytes("Q:\\"));
  ULARGE_INTEGER free;
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &free, 0, 0));
  // The result has 32 bits, so 5 GiB free must be reported as 0xFFFFFFFF and not wrap to 1 GiB.
  // Below the limit the two queries may differ by 64 MiB, since other programs can write in
  // between.
  uint32_t expected = free.QuadPart > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)free.QuadPart;
  uint32_t reported = DriveFreeBytes("C:\\");
  if (expected == 0xFFFFFFFFu)
    EXPECT_EQ(0xFFFFFFFFu, reported) << "more than 4 GiB free is reported as the maximum";
  else
    EXPECT_NEAR((double)expected, (double)reported, 64.0 * 1024 * 1024);
}

// The length excludes the terminator. The test depends on the program's file being named
// stub_tests.exe.
TEST(OwnPath, NamesTheRunningProgram) {
  char path[kPathSize];
  uint32_t n = OwnPath(path, kPathSize);
  EXPECT_EQ(strlen(path), n);
  EXPECT_NE(nullptr, strstr(path, "stub_tests.exe"));
}
}  // namespace
