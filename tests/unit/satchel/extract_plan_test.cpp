// Where satchel extract puts each cabinet file: the stub's naming rule, the Windows-1252 names as
// UTF-8, and names that Windows takes for one.
#include "commands/extract_plan.h"

#include <gtest/gtest.h>

namespace {
CabinetEntry Entry(const std::string &name, bool utf8 = false) {
  CabinetEntry entry;
  entry.storedName = name;
  entry.utf8Name = utf8;
  return entry;
}

struct Case {
  const char *stored;
  bool utf8;
  bool keep;
  const char *expected;  // parts joined by '/', or "" for a skipped file
};

TEST(ExtractPlanner, NamesAsTheStubMakesThem) {
  const Case kCases[] = {
      {"docs\\readme.txt", false, true, "docs/readme.txt"},
      {"docs\\readme.txt", false, false, "readme.txt"},
      {"..\\..\\evil.txt", false, true, "evil.txt"},
      {"C:\\Windows\\win.ini", false, true, "Windows/win.ini"},
      {"/etc/passwd", false, true, "etc/passwd"},
      {"a//b\\\\c", false, true, "a/b/c"},
      {"CON", false, true, "_CON"},
      {"sub\\nul.txt", false, true, "sub/_nul.txt"},
      {"x:stream", false, true, "x_stream"},
      {"trail. . .", false, true, "trail"},
      {"tab\there", false, true, "tab_here"},
      {"..\\.\\..", false, true, ""},
      {"dir\\", false, false, "dir"},
      {"caf\xE9 \x80.txt", false, true, "caf\xC3\xA9 \xE2\x82\xAC.txt"},
      {"\x81\x9D.bin", false, true, "\xC2\x81\xC2\x9D.bin"},
      {"caf\xC3\xA9.txt", true, true, "caf\xC3\xA9.txt"},  // UTF-8 flagged
      {"\xC4\x9D\xE6\x97\xA5.txt", true, true, "__.txt"},  // not in Windows-1252
      {"bad\xFF.txt", true, true, "bad_.txt"},             // not UTF-8 at all
  };
  for (const Case &c : kCases) {
    ExtractPlanner planner(c.keep);
    PlannedFile plan = planner.Plan(Entry(c.stored, c.utf8));
    EXPECT_EQ(plan.write, c.expected[0] != 0) << EscapedName(c.stored);
    EXPECT_EQ(plan.write ? plan.shown : "", c.expected) << EscapedName(c.stored);
    if (!plan.write) {
      EXPECT_NE(plan.note, "") << EscapedName(c.stored);
    }
  }
}

TEST(ExtractPlanner, NamesThatDifferInCaseAreOneAsOnWindows) {
  ExtractPlanner planner(true);
  EXPECT_EQ(planner.Plan(Entry("Docs\\Read.me")).shown, "Docs/Read.me");
  PlannedFile other = planner.Plan(Entry("DOCS\\other.txt"));
  EXPECT_EQ(other.shown, "Docs/other.txt");  // the folder as first written
  EXPECT_FALSE(other.replaces);
  PlannedFile again = planner.Plan(Entry("docs\\READ.ME"));
  EXPECT_TRUE(again.write && again.replaces);
  EXPECT_EQ(again.shown, "Docs/Read.me");  // Windows keeps the name of the file it replaces
  EXPECT_EQ(planner.Plan(Entry("\xC9t\xE9\\a")).shown, "\xC3\x89t\xC3\xA9/a");
  EXPECT_EQ(planner.Plan(Entry("\xE9T\xC9\\b")).shown, "\xC3\x89t\xC3\xA9/b");
}

TEST(ExtractPlanner, AFileAndAFolderOfOneNameAreNotBoth) {
  ExtractPlanner planner(true);
  EXPECT_TRUE(planner.Plan(Entry("a")).write);
  PlannedFile under = planner.Plan(Entry("A\\b.txt"));
  EXPECT_FALSE(under.write);
  EXPECT_NE(under.note.find("'a' is a file already"), std::string::npos) << under.note;
  EXPECT_TRUE(planner.Plan(Entry("c\\d")).write);
  PlannedFile over = planner.Plan(Entry("C"));
  EXPECT_FALSE(over.write);
  EXPECT_NE(over.note.find("'c' is a folder already"), std::string::npos) << over.note;
  // Without folders every file lands at the top: same base names are one file.
  ExtractPlanner flat(false);
  EXPECT_TRUE(flat.Plan(Entry("x\\same.txt")).write);
  EXPECT_TRUE(flat.Plan(Entry("y\\SAME.txt")).replaces);
}
}  // namespace
