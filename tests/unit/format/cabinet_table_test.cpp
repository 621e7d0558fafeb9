// The cabinet file table walk that adds up the expanded sizes for the free-space check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cabinet_table.h"
#include "fixtures.h"
#include "guarded_buffer.h"
#include "package_format.h"

namespace {

using namespace fixtures;

// Feeds cabinets held in memory, well-formed or spoiled in one place, to CabinetFilesTotal and
// checks both the status and the total it gives. Every case goes through Total, which copies the
// bytes into a buffer ending at an inaccessible page, so a read past the end faults at once. The
// total starts at 0 and must be kNoSize after a failure, which shows that the walk itself wrote
// the value.
CabinetTableStatus Total(const Bytes &cab, uint64_t *total) {
  GuardedBuffer b(cab);
  return CabinetFilesTotal(b.data(), b.size(), total);
}

// This cabinet's file table starts at 44, not right behind the 36 header bytes, so the walk has to
// follow the offset field to find it.
TEST(CabinetFilesTotal, SumsTheEntriesOfACabinetMadeByGcab) {
  uint64_t total = 0;
  ASSERT_EQ(Total(kGcabCabinet, &total), kCabinetOk);
  EXPECT_EQ(total, 5u + 12u + 0u);
}

TEST(CabinetFilesTotal, SumsHandmadeTables) {
  struct Case {
    const char *what;
    std::vector<Entry> entries;
    uint32_t gap;
    uint64_t expected;
  } cases[] = {
      {"no files", {}, 0, 0},
      {"one file", {{1234, "a"}}, 0, 1234},
      {"several files, folder names",
       {{10, "readme.txt"}, {2000, "bin\\setup.exe"}, {0x12345, "x"}, {0, "empty"}},
       0,
       10 + 2000 + 0x12345},
      {"table after a gap", {{7, "a"}, {8, "b"}}, 100, 15},
      {"an empty name", {{3, ""}, {4, "b"}}, 0, 7},
      {"a sum of 31 bits and more", {{0x80000000, "a"}, {0x12345678, "b"}}, 0, 0x92345678},
      // Two files of 2 GiB and more must not add up to almost nothing and pass the space check.
      {"the sum goes past 32 bits", {{0xFFFFFFFF, "a"}, {2, "b"}}, 0, 0x100000001ull},
      {"two files of 2 GiB", {{0x80000000, "a"}, {0x80000000, "b"}}, 0, 0x100000000ull},
  };
  for (const Case &c : cases) {
    uint64_t total = 0;
    EXPECT_EQ(Total(MakeCabinet(c.entries, c.gap), &total), kCabinetOk) << c.what;
    EXPECT_EQ(total, c.expected) << c.what;
  }
}

TEST(CabinetFilesTotal, NotACabinet) {
  Bytes lower = kGcabCabinet;
  lower[0] = 'm';
  // The signature is intact here, but the fixed header needs 36 bytes.
  Bytes head(kGcabCabinet.begin(), kGcabCabinet.begin() + 35);
  struct Case {
    const char *what;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"three bytes", {'M', 'S', 'C'}},
      {"signature in lower case", lower},
      {"a PE file", Bytes{'M', 'Z', 0x90, 0}},
      {"header one byte short", head},
  };
  for (const Case &c : cases) {
    uint64_t total = 0;
    EXPECT_EQ(Total(c.file, &total), kCabinetNotCabinet) << c.what;
    EXPECT_EQ(total, kNoSize) << c.what;
  }
}

TEST(CabinetFilesTotal, ATableRunningPastTheEndIsNeverReadPastIt) {
  // The first entry takes 16 fixed bytes, five letters and a terminator: 36 + 16 + 6 = 58. The
  // second takes 16 + 7, so the file is 81 bytes long.
  const Bytes good = MakeCabinet({{10, "first"}, {20, "second"}});  // entries at 36 and 58
  auto cut = [&](size_t n) {
    Bytes b = good;
    b.resize(n);
    return b;
  };
  auto withTableAt = [&](uint32_t at) {
    Bytes b = good;
    PutU32(&b[16], at);
    return b;
  };
  // Offset 28 holds the number of files. With 3, two sound entries are followed by a third that
  // would start exactly at the end.
  auto withCount = [&](uint16_t n) {
    Bytes b = good;
    PutU16(&b[28], n);
    return b;
  };
  struct Case {
    const char *what;
    Bytes file;
  } cases[] = {
      {"table starts at the end", withTableAt((uint32_t)good.size())},
      {"table starts far past the end", withTableAt(0xFFFFFFF0)},
      {"more files than entries", withCount(3)},
      {"65535 files", withCount(0xFFFF)},
      {"second entry's fixed part cut", cut(58 + 10)},
      {"second entry has no name byte", cut(58 + 16)},
      {"second name without terminator", cut(good.size() - 1)},
      {"first name runs to the end", cut(36 + 16 + 3)},
  };
  for (const Case &c : cases) {
    uint64_t total = 0;
    EXPECT_EQ(Total(c.file, &total), kCabinetTruncated) << c.what;
    EXPECT_EQ(total, kNoSize) << c.what;
  }
  // The same cabinet unspoiled: the failures above come from the change made to each copy.
  uint64_t total = 0;
  EXPECT_EQ(Total(good, &total), kCabinetOk) << "the last terminator is the last byte";
  EXPECT_EQ(total, 30u);
}

}  // namespace
