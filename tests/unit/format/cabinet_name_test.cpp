// Names from cabinets made safe: whatever a cabinet names, the result stays inside its folder.
#include <gtest/gtest.h>

#include <string>

#include "cabinet_name.h"

namespace {
struct Case {
  const char *name;
  const char *withFolders;  // the safe name with KeepFolders
  const char *flat;         // and without
};

// "" means the name yields nothing usable.
const Case kCases[] = {
    {"a.txt", "a.txt", "a.txt"},
    {"sub\\dir\\a.txt", "sub\\dir\\a.txt", "a.txt"},
    {"sub/dir/a.txt", "sub\\dir\\a.txt", "a.txt"},
    {"..\\..\\evil.dll", "evil.dll", "evil.dll"},
    {"a\\..\\..\\b.txt", "a\\b.txt", "b.txt"},
    {"a/../../b.txt", "a\\b.txt", "b.txt"},
    {"C:\\Windows\\x.dll", "Windows\\x.dll", "x.dll"},
    {"c:x.txt", "c_x.txt", "c_x.txt"},
    {"\\\\server\\share\\x", "server\\share\\x", "x"},
    {"\\abs.txt", "abs.txt", "abs.txt"},
    {"/abs.txt", "abs.txt", "abs.txt"},
    {"x.txt:stream", "x.txt_stream", "x.txt_stream"},
    {"CON", "_CON", "_CON"},
    {"sub\\nul.txt", "sub\\_nul.txt", "_nul.txt"},
    {"COM1.txt", "_COM1.txt", "_COM1.txt"},
    {"lpt9", "_lpt9", "_lpt9"},
    {"CONOUT$", "_CONOUT$", "_CONOUT$"},
    {"LPT\xB2", "_LPT\xB2", "_LPT\xB2"},  // Windows takes the superscripts for digits
    {"com\xB9.txt", "_com\xB9.txt", "_com\xB9.txt"},
    {"COM10", "COM10", "COM10"},
    {"CONSOLE.txt", "CONSOLE.txt", "CONSOLE.txt"},
    {"name. ", "name", "name"},
    {"dir.\\a", "dir\\a", "a"},
    {"a\\", "a", "a"},
    {"a\\...\\", "a", "a"},
    {"..", "", ""},
    {"C:", "", ""},
    {"\\\\", "", ""},
    {"", "", ""},
    {"q?<>|*\"\x01.txt", "q_______.txt", "q_______.txt"},
};

std::string Safe(const char *name, int keep, LeadByteTest lead = nullptr) {
  char out[260];
  out[0] = 'X';
  CabinetNameStatus status = SafeCabinetName(name, keep, out, sizeof out, lead);
  if (status != kNameOk) {
    EXPECT_EQ(out[0], 0) << name;
    return status == kNameEmpty ? "" : "<too long>";
  }
  return out;
}

TEST(SafeCabinetName, TableOfHostileAndOrdinaryNames) {
  for (const Case &c : kCases) {
    EXPECT_EQ(Safe(c.name, 1), c.withFolders) << "name: " << c.name;
    EXPECT_EQ(Safe(c.name, 0), c.flat) << "name: " << c.name;
  }
}

int ShiftJisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

TEST(SafeCabinetName, DbcsTrailBytesAreNotSeparators) {
  // 0x95 0x5C is one character in code page 932; its trail byte is not a folder separator.
  EXPECT_EQ(Safe("\x95\x5C.txt", 1, ShiftJisLead), "\x95\x5C.txt");
  EXPECT_EQ(Safe("d\\\x95\x5C.txt", 0, ShiftJisLead), "\x95\x5C.txt");
  // 0x88 0x9F: the trail byte holds a lead-byte value; the dot after the character still goes.
  EXPECT_EQ(Safe("\x88\x9F.", 1, ShiftJisLead), "\x88\x9F");
  EXPECT_EQ(Safe("d\\\x88\x9F. \\x", 1, ShiftJisLead), "d\\\x88\x9F\\x");
  // Without the code page the same bytes are a separator.
  EXPECT_EQ(Safe("\x95\x5C.txt", 1), "\x95\\.txt");
}

TEST(SafeCabinetName, ANameThatDoesNotFitIsRefusedNotCut) {
  std::string longName(300, 'a');
  EXPECT_EQ(Safe(longName.c_str(), 1), "<too long>");
  char out[4];
  EXPECT_EQ(SafeCabinetName("abc", 1, out, sizeof out, nullptr), kNameOk);
  EXPECT_EQ(SafeCabinetName("abcd", 1, out, sizeof out, nullptr), kNameTooLong);
  EXPECT_EQ(out[0], 0);
}
}  // namespace
