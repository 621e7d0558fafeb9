// The install list as the companion reads it: the grammar first, then the bytes turned into
// UTF-16 by the system's ANSI code page. Run on a Western system and once on a system of each
// double-byte code page (SATCHEL_EXPECT_CODE_PAGE names the one Wine must give).
#include <windows.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "install_list.h"

namespace {
const char kHead[] = "satchel-uninstall 1\r\nid\tDemo\r\nname\tDemo\r\n";

struct Parsed {
  ListResult result;
  InstallList list;
  explicit Parsed(const std::string &text) {
    result = ParseInstallList(text.data(), (uint32_t)text.size(), &list);
  }
  ~Parsed() { ReleaseInstallList(&list); }
};

// A name of each code page whose characters end in 0x5C or 0x7C, as its bytes and as UTF-16:
// 表\ソポ, 乗\亅, 許功\么誡 (949 has no such character: its second bytes may be letters, 갂\갵).
const struct {
  unsigned codePage;
  const char *folder, *leaf;  // bytes
  const wchar_t *name;        // folder\leaf
} kNames[] = {
    {1252, "caf\xE9", "r\xE9sum\xE9.txt", L"caf\u00e9\\r\u00e9sum\u00e9.txt"},
    {932, "\x95\x5C", "\x83\x5C\x83\x7C.txt", L"\u8868\\\u30bd\u30dd.txt"},  // 表\ソポ
    {936, "\x81\x5C", "\x81\x7C.txt", L"\u4e57\\\u4e85.txt"},                // 乗\亅
    {949, "\x81\x41", "\x81\x61.txt", L"\uac02\\\uac35.txt"},                // 갂\갵
    {950, "\xB3\x5C\xA5\x5C", "\xA4\x5C\xBB\x7C.txt", L"\u8a31\u529f\\\u4e48\u8aa1.txt"},
};

TEST(CompanionList, RunsOnTheCodePageItWasStartedFor) {
  char expected[16];
  unsigned page = 1252;
  if (GetEnvironmentVariableA("SATCHEL_EXPECT_CODE_PAGE", expected, sizeof expected))
    page = (unsigned)atoi(expected);
  EXPECT_EQ(GetACP(), page) << "Wine did not give the locale's code page";
}

TEST(CompanionList, NamesOfTheSystemsCodePageComeBackWhole) {
  for (const auto &c : kNames) {
    if (c.codePage != GetACP()) continue;
    const std::string leaf = c.leaf, bytes = std::string(c.folder) + "\\" + leaf;
    Parsed parsed(std::string(kHead) + "desktop\t" + leaf + "\t" + bytes + "\t-x\r\nfile\t3\t" +
                  "0000ABCD\t" + bytes + "\r\n");
    ASSERT_EQ(parsed.result, kListRead) << c.codePage;
    ASSERT_EQ(parsed.list.fileCount, 1u);
    EXPECT_STREQ(parsed.list.files[0].name, c.name);
    EXPECT_EQ(parsed.list.files[0].crc, 0xABCDu);
    ASSERT_EQ(parsed.list.shortcutCount, 1u);
    EXPECT_STREQ(parsed.list.shortcuts[0].name, wcschr(c.name, L'\\') + 1);
    EXPECT_STREQ(parsed.list.shortcuts[0].target, c.name);
    EXPECT_STREQ(parsed.list.shortcuts[0].arguments, L"-x");
    return;
  }
  FAIL() << "no names for code page " << GetACP();
}

TEST(CompanionList, TextsAndAbsentTexts) {
  Parsed parsed(std::string(kHead) + "version\t1.2\r\nrun\tbin\\app.exe\r\narguments\t\r\n");
  ASSERT_EQ(parsed.result, kListRead);
  EXPECT_STREQ(parsed.list.id, L"Demo");
  EXPECT_STREQ(parsed.list.version, L"1.2");
  EXPECT_STREQ(parsed.list.run, L"bin\\app.exe");
  EXPECT_STREQ(parsed.list.arguments, L"") << "given, empty";
  EXPECT_EQ(parsed.list.publisher, nullptr) << "not given";
  EXPECT_EQ(parsed.list.icon, nullptr);
}

TEST(CompanionList, ANulOrAControlByteRefusesTheWholeList) {
  // Three files with zeros after the first: the two after them must not be passed over.
  std::string three = std::string(kHead) + "file\t1\t00000000\ta.txt\r\n";
  three += std::string(8, '\0') + "file\t1\t00000000\tb.txt\r\nfile\t1\t00000000\tc.txt\r\n";
  for (const std::string &text :
       {three, std::string(kHead) + "name\tDe\x07mo\r\n",
        std::string(kHead) + "file\t1\t00000000\ta.txt\r\rfile\t1\t00000000\tb.txt\r\n"}) {
    Parsed parsed(text);
    EXPECT_EQ(parsed.result, kListDamaged);
  }
}

TEST(CompanionList, BytesThatAreNoTextOfTheCodePageRefuseTheList) {
  // A second byte the system's code page does not pair with its lead byte: converting it would
  // make up a character, and the name would be another.
  const struct {
    unsigned codePage;
    const char *name;
  } kCases[] = {
      {932, "\x81\x7F.txt"}, {936, "\x81\x7F.txt"}, {949, "\x81\x5C.txt"}, {950, "\xA4\x7F.txt"}};
  for (const auto &c : kCases) {
    if (c.codePage != GetACP()) continue;
    Parsed parsed(std::string(kHead) + "file\t1\t00000000\t" + c.name + "\r\n");
    EXPECT_EQ(parsed.result, kListDamaged) << c.codePage;
  }
}
}  // namespace
