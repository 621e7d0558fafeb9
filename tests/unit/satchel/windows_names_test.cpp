// Names as the stub reads them: Windows-1252 bytes that Windows can create.
#include "platform/windows_names.h"

#include <gtest/gtest.h>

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
  const char *const kRefused[] = {"CON",   "nul.txt", "Com1",    "COM1 .log", "lpt9.x.y",
                                  "AUX.",  "conin$",  "COM\xB9", "trailing.", "trailing ",
                                  "a:b",   "a<b",     "q?",      "star*",     "pipe|",
                                  "quo\"", "back\\",  "tab\t",   "del\x7F",   ""};
  for (const char *name : kRefused) EXPECT_NE(WindowsNameProblem(name), "") << name;
  const char *const kAllowed[] = {"CONX", "COM10", "nul_", "x.CON", ".hidden", "caf\xE9", "a b.c"};
  for (const char *name : kAllowed) EXPECT_EQ(WindowsNameProblem(name), "") << name;
}

TEST(FoldedCase, NamesThatDifferOnlyInCaseFoldAlike) {
  EXPECT_EQ(FoldedCase("Read\xE9Me.TXT"), FoldedCase("rEAD\xC9mE.txt"));
  EXPECT_EQ(FoldedCase("\x9A\xFF"), FoldedCase("\x8A\x9F"));  // š ÿ and Š Ÿ
  EXPECT_NE(FoldedCase("a\xF7"), FoldedCase("a\xD7"));        // ÷ and × are no letters
}
}  // namespace
