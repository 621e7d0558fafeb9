// Names as the stub reads them: bytes of the ANSI code page that Windows can create, split and
// compared as Windows does.
#include "platform/windows_names.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"

namespace {
TEST(Utf8ToWindows1252, MapsEveryCharacterTheCodePageHas) {
  const struct {
    const char *utf8, *ansi;
  } kCases[] = {
      {"plain.txt", "plain.txt"},
      {"caf\xC3\xA9", "caf\xE9"},                    // é: Latin-1 range, same byte
      {"\xE2\x82\xAC", "\x80"},                      // €
      {"\xC5\xA0\xC5\xBE\xC5\xB8", "\x8A\x9E\x9F"},  // Š ž Ÿ
      {"\xE2\x80\x9C\xE2\x84\xA2", "\x93\x99"},      // “ ™
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},              // no-break space, ÿ
  };
  for (const auto &c : kCases) {
    std::string ansi, why;
    EXPECT_TRUE(Utf8ToWindows1252(c.utf8, &ansi, &why)) << c.utf8 << ": " << why;
    EXPECT_EQ(ansi, c.ansi) << c.utf8;
  }
}

TEST(Utf8ToWindows1252, RefusesWhatItCannotRepresentOrDecode) {
  const struct {
    const char *utf8, *why;
  } kCases[] = {
      {"\xC4\x9D", "U+011D has no Windows-1252"},      // ĝ
      {"\xE6\x97\xA5", "U+65E5 has no Windows-1252"},  // 日
      {"\xC2\x81", "U+0081 has no Windows-1252"},      // a C1 control, not the byte 0x81
      {"a\xE9", "byte 1 is not valid UTF-8"},          // Latin-1, not UTF-8
      {"\xC0\xAE", "not valid UTF-8"},                 // overlong '.'
      {"\xED\xA0\x80", "not valid UTF-8"},             // a surrogate
      {"\xE2\x82", "not valid UTF-8"},                 // cut short
  };
  for (const auto &c : kCases) {
    std::string ansi, why;
    EXPECT_FALSE(Utf8ToWindows1252(c.utf8, &ansi, &why)) << c.utf8;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(WindowsNameProblem, NamesWindowsCannotHold) {
  const char *const kRefused[] = {"CON",   "nul.txt", "Com1",        "COM1 .log", "lpt9.x.y",
                                  "AUX.",  "conin$",  "COM\xC2\xB9", "trailing.", "trailing ",
                                  "a:b",   "a<b",     "q?",          "star*",     "pipe|",
                                  "quo\"", "back\\",  "tab\t",       "del\x7F",   ""};
  for (const char *name : kRefused) EXPECT_NE(WindowsNameProblem(name), "") << name;
  const char *const kAllowed[] = {"CONX",    "COM10",       "nul_", "x.CON",
                                  ".hidden", "caf\xC3\xA9", "a b.c"};
  for (const char *name : kAllowed) EXPECT_EQ(WindowsNameProblem(name), "") << name;
}

// Pairs of names in each code page that Windows takes for one (NTFS compares the upper case of
// their UTF-16), and pairs it keeps apart; the names as UTF-8, stored in the code page.
struct CasePair {
  unsigned codePage;
  const char *a, *b;
  bool same;
};
const CasePair kCasePairs[] = {
    {1252, "Read\xC3\xA9Me.TXT", "rEAD\xC3\x89mE.txt", true},  // é É
    {1252, "\xC5\xA1\xC3\xBF", "\xC5\xA0\xC5\xB8", true},      // š ÿ and Š Ÿ
    {1252, "a\xC3\xB7", "a\xC3\x97", false},                   // ÷ and × are no letters
    {1250,
     "\xC5\x81\xC3\xB3"
     "d\xC5\xBA",
     "\xC5\x82\xC3\x93"
     "D\xC5\xB9",
     true},                                                // Łódź łÓDŹ
    {1251, "\xD0\xAF.txt", "\xD1\x8F.txt", true},          // Я я
    {1251, "\xD0\x81", "\xD1\x91", true},                  // Ё ё
    {1253, "\xCE\xA3\xCE\xB1", "\xCF\x83\xCE\x91", true},  // Σα σΑ
    {1254,
     "\xC4\x9E"
     "a",
     "\xC4\x9F"
     "A",
     true},                                        // Ğa ğA
    {932, "\xEF\xBC\xA1", "\xEF\xBD\x81", true},   // Ａ ａ (fullwidth)
    {932, "\xD0\xAF", "\xD1\x8F", true},           // Я я, which 932 has too
    {932, "\xE8\xA1\xA8", "\xE8\xA1\xA8", true},   // 表 itself
    {932, "\xE3\x82\xBD", "\xE3\x82\xBE", false},  // ソ ゾ
    {936, "\xE5\x82\xB2", "\xE6\x90\xAC", false},  // 傲 (B0 C1) 搬 (B0 E1)
    {936, "\xEF\xBC\xA1", "\xEF\xBD\x81", true},   // Ａ ａ
    {949, "\xEF\xBC\xA1", "\xEF\xBD\x81", true},   // Ａ ａ
    {949, "\xEA\xB0\x82", "\xEA\xB0\xB5", false},  // 갂 (81 41) 갵 (81 61)
    {936, "\xE4\xB8\x84", "\xE4\xB9\xA4", false},  // 丄 (81 41) 乤 (81 61)
    {950, "\xEF\xBC\xA1", "\xEF\xBD\x81", true},   // Ａ ａ
    {950, "\xE8\xA8\xB1", "\xE5\x8A\x9F", false},  // 許 功
};

TEST(FoldedCase, CasePairsOfEveryCodePage) {
  for (const CasePair &pair : kCasePairs) {
    std::string a, b;
    char32_t missing = 0;
    ASSERT_TRUE(EncodeInCodePage(pair.codePage, pair.a, &a, &missing)) << pair.a;
    ASSERT_TRUE(EncodeInCodePage(pair.codePage, pair.b, &b, &missing)) << pair.b;
    EXPECT_EQ(FoldedCase(a, pair.codePage) == FoldedCase(b, pair.codePage), pair.same)
        << pair.codePage << ": " << pair.a << " and " << pair.b;
  }
}

TEST(StoredNameParts, SplitsOnlyAtBackslashesOfTheirOwn) {
  // 表 (95 5C) in 932, 乗 (81 5C) in 936, 許 (B3 5C) in 950; 949 has no second byte 5C or 7C,
  // but its second bytes may be letters: 갂 (81 41) and 갵 (81 61).
  const struct {
    unsigned codePage;
    const char *stored;
    std::vector<std::string> parts;
  } kCases[] = {
      {932, "\x95\x5C\\\x95\x5C.txt", {"\x95\x5C", "\x95\x5C.txt"}},  // 表\表.txt
      {936, "\x81\x5C\\a", {"\x81\x5C", "a"}},
      {949, "\x81\x41\\\x81\x61", {"\x81\x41", "\x81\x61"}},
      {950, "\xB3\x5C", {"\xB3\x5C"}},  // 許
      {1252, "\x95\x5C\\x", {"\x95", "", "x"}},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(StoredNameParts(c.stored, c.codePage), c.parts) << c.codePage;
    EXPECT_EQ(StoredFilePart(c.stored, c.codePage), c.parts.back()) << c.codePage;
  }
  EXPECT_EQ(StoredFolderPart("\x95\x5C\\\x95\x5C.txt", 932), "\x95\x5C");
  EXPECT_EQ(StoredFolderPart("\x95\x5C", 932), "");
}
}  // namespace
