// Sizes as --segment-size takes them.
#include "commands/option_values.h"

#include <gtest/gtest.h>

#include "platform/satchel_error.h"

namespace {
// Checks ParseSize against a limit of 2147483647 bytes, one less than 2 GiB. Both sides of that
// edge are tried: 2047MiB is 2146435072 and fits, 2GiB is one byte too many. Accepted texts are
// compared by value, refused ones by exit code and message.
constexpr uint64_t kLimit = 0x7FFFFFFF;

TEST(ParseSize, TakesBytesAndBinaryUnits) {
  const struct {
    const char *text;
    uint64_t bytes;
  } kCases[] = {{"1", 1},
                {"1000000", 1000000},
                {"8MiB", 8u << 20},
                {"512KiB", 512u << 10},
                {"1gib", 1u << 30},
                {"7b", 7},
                {"2047MiB", 2047ull << 20}};
  for (const auto &c : kCases)
    EXPECT_EQ(ParseSize("--segment-size", c.text, kLimit), c.bytes) << c.text;
}

TEST(ParseSize, RefusesAmbiguousUnitsZeroAndTooLarge) {
  // The twenty nines exceed even 64 bits, so the digits alone must be reported as too large and
  // not wrap round to a small accepted number.
  const struct {
    const char *text, *message;
  } kCases[] = {
      {"8MB", "ambiguous"},     {"8M", "ambiguous"},     {"0", "no size"},
      {"0KiB", "no size"},      {"2GiB", "too large"},   {"99999999999999999999", "too large"},
      {"", "not a size"},       {"MiB", "not a size"},   {"-1", "not a size"},
      {"1.5MiB", "not a size"}, {"8 MiB", "not a size"}, {"0x10", "not a size"},
  };
  for (const auto &c : kCases) {
    try {
      ParseSize("--segment-size", c.text, kLimit);
      // Reached only when nothing was thrown; without it an accepted text would pass unnoticed.
      ADD_FAILURE() << c.text << " accepted";
    } catch (const SatchelError &e) {
      EXPECT_EQ(e.code(), kExitBadInput);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("--segment-size"), std::string::npos);
    }
  }
}
}  // namespace
