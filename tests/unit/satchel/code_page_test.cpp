// The package's code page: each one converts a character of its own to Windows' bytes and back,
// and refuses one it has no code for, or one the C library would only fit in, rather than store
// a near character. The same table runs in satchel.exe's tests under Wine, against Windows'
// own tables, so both builds give the same bytes.
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include "commands/extract_plan.h"

namespace {
struct Case {
  unsigned codePage;
  const char *text;      // UTF-8 the code page has
  const char *bytes;     // its bytes there, as Windows converts it
  const char *lacking;   // UTF-8 of a character the code page has no code of its own for
  char32_t lackingCode;  // that character
};

const Case kCases[] = {
    {874, "\xE0\xB8\x81 x", "\xA1 x", "\xC3\xA9", 0xE9},                               // ก, é
    {932, "\xE3\x82\xBD\xE6\x97\xA5", "\x83\x5C\x93\xFA", "\xE2\x82\xAC", 0x20AC},     // ソ日, €
    {936, "\xE4\xB8\xAD\xE2\x82\xAC", "\xD6\xD0\x80", "\xC3\x9C", 0xDC},               // 中€, Ü
    {949, "\xED\x95\x9C\xE2\x82\xAC", "\xC7\xD1\xA2\xE6", "\xE0\xB8\x81", 0x0E01},     // 한€, ก
    {950, "\xE4\xB8\xAD\xE2\x82\xAC", "\xA4\xA4\xA3\xE1", "\xE0\xB8\x81", 0x0E01},     // 中€, ก
    {1250, "\xC5\x81\xE2\x82\xAC", "\xA3\x80", "\xC4\x80", 0x0100},                    // Ł€, Ā
    {1251, "\xD0\x96\xE2\x82\xAC", "\xC6\x88", "\xC3\xA9", 0xE9},                      // Ж€, é
    {1252, "Caf\xC3\xA9 \xC3\x9C\xE2\x82\xAC", "Caf\xE9 \xDC\x80", "\xC5\x81", 0x141},  // é Ü €, Ł
    {1253, "\xCE\xA9\xE2\x82\xAC", "\xD9\x80", "\xC3\xA9", 0xE9},                      // Ω€, é
    {1254, "\xC5\x9F\xE2\x82\xAC", "\xFE\x80", "\xC5\x81", 0x141},                     // ş€, Ł
    {1255, "\xD7\x90\xE2\x82\xAC", "\xE0\x80", "\xC3\xA9", 0xE9},                      // א€, é
    {1256, "\xD8\xB9\xE2\x82\xAC", "\xDA\x80", "\xC5\x81", 0x141},                     // ع€, Ł
    {1257, "\xC4\x85\xE2\x82\xAC", "\xE0\x80", "\xC3\xB1", 0xF1},                      // ą€, ñ
    // ã has no code of its own in 1258 (glibc would compose it of 'a' and a tone mark).
    {1258, "\xC4\x91\xE2\x82\xAC", "\xF0\x80", "\xC3\xA3", 0xE3},  // đ€, ã
    // Characters glibc's CP932 fits into another's code, which Windows refuses without best fit.
    {932, "\xEF\xBD\x9E", "\x81\x60", "\xC2\xA5", 0xA5},       // ～ (0x8160), ¥ (not 0x5C)
    {932, "\xEF\xBC\x8D", "\x81\x7C", "\xE3\x80\x9C", 0x301C},  // － (0x817C), 〜
};

TEST(CodePage, EachConvertsItsOwnCharactersAndRefusesOthers) {
  ASSERT_EQ(PackageCodePages().size(), 14u);
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage);
    ASSERT_TRUE(IsPackageCodePage(c.codePage));
    std::string bytes;
    char32_t missing = 0;
    ASSERT_TRUE(EncodeInCodePage(c.codePage, c.text, &bytes, &missing));
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(DecodeCodePage(c.codePage, bytes), c.text);
    const std::string withLack = std::string("ok ") + c.lacking + " after";
    EXPECT_FALSE(EncodeInCodePage(c.codePage, withLack, &bytes, &missing));
    EXPECT_EQ((uint32_t)missing, (uint32_t)c.lackingCode);
    EXPECT_EQ(EncodeInCodePageLossy(c.codePage, withLack), "ok _ after");
  }
}

TEST(CodePage, InvalidUtf8AndCodePagesNoPackageHas) {
  std::string bytes;
  char32_t missing = 0;
  for (unsigned page : {1252u, 932u}) {
    EXPECT_FALSE(EncodeInCodePage(page, "Caf\xE9", &bytes, &missing));
    EXPECT_EQ((uint32_t)missing, 0xFFFFFFFFu);
    EXPECT_EQ(EncodeInCodePageLossy(page, "a\xE9z"), "a_z");
  }
  for (unsigned page : {0u, 437u, 850u, 1200u, 1259u, 65001u}) EXPECT_FALSE(IsPackageCodePage(page));
  // A byte that starts nothing, or a lead byte cut off at the end, reads as U+FFFD.
  EXPECT_EQ(DecodeCodePage(932, "a\x83"), "a\xEF\xBF\xBD");
  EXPECT_EQ(DecodeCodePage(1252, "\x81"), "\xC2\x81") << "as Windows reads the undefined bytes";
}

TEST(CodePage, ExtractKeepsATrailByte5CInItsCharacter) {
  // ソ is 83 5C in code page 932: read in 1252 the 5C would split the name at a backslash.
  CabinetEntry entry;
  entry.storedName = "\x83\x5C\x83t\x83g\\a.txt";
  ExtractPlanner planner(true, 932);
  PlannedFile plan = planner.Plan(entry);
  ASSERT_TRUE(plan.write) << plan.note;
  ASSERT_EQ(plan.parts.size(), 2u);
  EXPECT_EQ(plan.parts[0], "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88");  // ソフト
  EXPECT_EQ(plan.parts[1], "a.txt");
}
}  // namespace
