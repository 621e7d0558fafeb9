// The install list's grammar, which the companion and satchel inspect both read by: the names
// it takes, the bytes it refuses whole, and names of the double-byte code pages walked by
// character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install_list_grammar.h"

namespace {
struct Read {
  ListProblem problem;
  uint32_t line;
  ListTexts texts;
  std::vector<ListEntry> entries;
};

Read ReadList(const std::string &text, LeadByteTest lead = nullptr) {
  Read read;
  read.problem = ReadInstallList(
      text.data(), (uint32_t)text.size(), lead, &read.texts,
      [](void *context, const ListEntry *entry) {
        ((std::vector<ListEntry> *)context)->push_back(*entry);
      },
      &read.entries, &read.line);
  return read;
}

std::string Field(const ListField &field) { return std::string(field.bytes, field.length); }

const std::string kHead = "satchel-uninstall 1\r\nid\tDemo\r\nname\tDemo\r\n";

bool Safe(const std::string &name, unsigned codePage = 1252) {
  return IsSafeListedName(name.data(), (uint32_t)name.size(), LeadByteTestOf(codePage));
}

TEST(InstallListGrammar, ReadsEveryKindOfLine) {
  Read read = ReadList(
      kHead +
      "version\t1.2\r\nicon\tbin\\app.exe\r\nstart-menu\tDemo\tbin\\app.exe\t-x\t-y\r\n"
      "desktop\tDemo\tbin\\app.exe\t\r\nfile\t18446744073709551615\tcbf43926\tbin\\app.exe\n"
      "later\tkeys\tare\tpassed over\r\n\r\n");
  ASSERT_EQ(read.problem, kListOk) << ListProblemText(read.problem) << " line " << read.line;
  EXPECT_EQ(Field(read.texts.version), "1.2");
  EXPECT_EQ(Field(read.texts.icon), "bin\\app.exe");
  EXPECT_EQ(read.texts.publisher.bytes, nullptr) << "absent";
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_FALSE(read.entries[0].file || read.entries[0].desktop);
  EXPECT_EQ(Field(read.entries[0].arguments), "-x\t-y") << "the last field keeps its tabs";
  EXPECT_TRUE(read.entries[1].desktop);
  EXPECT_TRUE(read.entries[2].file);
  EXPECT_EQ(read.entries[2].size, ~0ull);
  EXPECT_EQ(read.entries[2].crc, 0xCBF43926u);
}

TEST(InstallListGrammar, RefusesAByteNoListHoldsWhereverItStands) {
  // A NUL hid every line after it from a reader of terminated text; each of these bytes refuses
  // the whole list, on the line it stands on.
  const struct {
    std::string text;
    uint32_t line;
  } kCases[] = {
      {kHead + "file\t1\t00000000\ta.txt\r\n" + std::string(1, '\0') + "file\t1\t00000000\tb\r\n",
       5},
      {kHead + "file\t1\t00000000\ta.txt" + std::string(3, '\0'), 4},
      {kHead + "name\tDe\x01mo\r\n", 4},
      {kHead + "file\t1\t00000000\ta\rb.txt\r\n", 4},  // a carriage return without its line feed
      {kHead + "name\tDemo\r", 4},
      {std::string("satchel-uninstall 1\x1B\r\n"), 1},
  };
  for (const auto &c : kCases) {
    Read read = ReadList(c.text);
    EXPECT_EQ(read.problem, kListBadByte) << c.text;
    EXPECT_EQ(read.line, c.line) << c.text;
    EXPECT_TRUE(read.entries.empty()) << "no line taken before the bytes are known";
  }
}

TEST(InstallListGrammar, RefusesALeadByteWithoutItsSecondByte) {
  // In 932 a lead byte before the tab or the line end would swallow it when the list is
  // converted, and the rest of the line would change its meaning.
  LeadByteTest lead = LeadByteTestOf(932);
  for (const std::string &text :
       {kHead + "file\t1\t00000000\ta\x95\r\n", kHead + "name\t\x95\tx\r\n", kHead + "name\t\x95",
        kHead + "file\t1\t00000000\t\x95"
                "1.txt\r\n"})
    EXPECT_EQ(ReadList(text, lead).problem, kListBadByte) << text;
  EXPECT_EQ(ReadList(kHead + "file\t1\t00000000\ta\x95\r\n").problem, kListOk)
      << "a letter of 1252";
}

TEST(InstallListGrammar, RefusesListsThatAreNotWhole) {
  const struct {
    std::string text;
    ListProblem problem;
  } kCases[] = {
      {"", kListNoSignature},
      {"satchel-uninstall 2\r\nid\tx\r\nname\ty\r\n", kListNoSignature},
      {"satchel-uninstall 1\r\nname\ty\r\n", kListBadId},
      {"satchel-uninstall 1\r\nid\ta\\b\r\nname\ty\r\n", kListBadId},
      {"satchel-uninstall 1\r\nid\t" + std::string(201, 'a') + "\r\nname\ty\r\n", kListBadId},
      {"satchel-uninstall 1\r\nid\tx\r\n", kListNoName},
      {kHead + "icon\t..\\x.exe\r\n", kListBadIcon},
      {kHead + "file\t-1\t00000000\ta\r\n", kListBadFile},
      {kHead + "file\t18446744073709551616\t00000000\ta\r\n", kListBadFile},
      {kHead + "file\t1\t0000000\ta\r\n", kListBadFile},
      {kHead + "file\t1\t0000000G\ta\r\n", kListBadFile},
      {kHead + "file\t1\t00000000\r\n", kListBadFile},
      {kHead + "start-menu\tsub\\Demo\tapp.exe\t\r\n", kListBadShortcut},
      {kHead + "desktop\tDemo\t..\\app.exe\t\r\n", kListBadShortcut},
      {kHead + "desktop\tDemo\tapp.exe\r\n", kListBadShortcut},
  };
  for (const auto &c : kCases) EXPECT_EQ(ReadList(c.text).problem, c.problem) << c.text;
}

TEST(InstallListGrammar, NamesInsideTheFolderOnly) {
  for (const char *name :
       {"..\\outside.txt", "a\\..\\..\\b", "C:\\Windows\\x.dll", "\\root.txt", "a\\\\b", "a\\",
        "data.txt:stream", "a/b", "trailing.", "space \\x", "", ".", "wild*.txt", "q?", "<x>",
        "quo\"te", "pipe|", "tab\there", "del\x7F"})
    EXPECT_FALSE(Safe(name)) << name;
  EXPECT_FALSE(Safe(std::string(260, 'a')));
  EXPECT_TRUE(Safe(std::string(259, 'a')));
  EXPECT_TRUE(Safe("bin\\sub dir\\app.v2.exe"));
  EXPECT_TRUE(Safe(".hidden\\caf\xE9"));
}

// Names of each double-byte code page whose characters end in 0x5C or 0x7C: one part each,
// and safe, though in 1252 the same bytes hold a backslash or a bar. 949 has no such second
// byte; its second bytes may be letters (갂 81 41), which must stay as they are.
const struct {
  unsigned codePage;
  const char *name;  // 表 ソ ポ; 乗 亅; 갂 갵; 許 功 么 誡
} kDoubleByte[] = {
    {932, "\x95\x5C\x83\x5C\x83\x7C.txt"},
    {936, "\x81\x5C\x81\x7C.txt"},
    {949, "\x81\x41\x81\x61.txt"},
    {950, "\xB3\x5C\xA5\x5C\xA4\x5C\xBB\x7C.txt"},
};

TEST(InstallListGrammar, DoubleByteNamesAreWalkedByCharacter) {
  for (const auto &c : kDoubleByte) {
    const std::string name = c.name, folder = std::string(c.name) + "\\" + c.name;
    LeadByteTest lead = LeadByteTestOf(c.codePage);
    EXPECT_TRUE(Safe(name, c.codePage)) << c.codePage;
    EXPECT_TRUE(Safe(folder, c.codePage)) << c.codePage;
    EXPECT_EQ(PartEnd(folder.data(), (uint32_t)folder.size(), 0, lead), name.size());
    EXPECT_EQ(LastPartStart(folder.data(), (uint32_t)folder.size(), lead), name.size() + 1);
    EXPECT_EQ(LastPartStart(name.data(), (uint32_t)name.size(), lead), 0u);
    Read read = ReadList(
        kHead + "desktop\t" + name + "\t" + folder + "\t\r\nfile\t1\t00000000\t" + folder + "\r\n",
        lead);
    ASSERT_EQ(read.problem, kListOk) << c.codePage << ": " << ListProblemText(read.problem);
    EXPECT_EQ(Field(read.entries[0].name), name);
    EXPECT_EQ(Field(read.entries[1].name), folder);
    if (c.codePage != 949) {
      EXPECT_FALSE(Safe(folder)) << "bytewise, a backslash or a bar";
    }
  }
}

TEST(InstallListGrammar, LeadBytesOfEachCodePage) {
  EXPECT_EQ(LeadByteTestOf(1252), nullptr);
  EXPECT_EQ(LeadByteTestOf(65001), nullptr);
  LeadByteTest japanese = LeadByteTestOf(932), chinese = LeadByteTestOf(936);
  ASSERT_TRUE(japanese && chinese && LeadByteTestOf(949) && LeadByteTestOf(950));
  // 932 leaves A0..DF to its single-byte katakana.
  for (int b : {0x80, 0xA0, 0xB6, 0xDF, 0xFD}) EXPECT_FALSE(japanese((uint8_t)b)) << b;
  for (int b : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(japanese((uint8_t)b)) << b;
  for (int b : {0x80, 0xFF, 0x5C}) EXPECT_FALSE(chinese((uint8_t)b)) << b;
  for (int b : {0x81, 0xB6, 0xFE}) EXPECT_TRUE(chinese((uint8_t)b)) << b;
}
}  // namespace
