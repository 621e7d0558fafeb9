// The password digest: CRC-32 (whole and in pieces), the fold, and the PasswordDigest text read
// back as a number.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "crc32.h"
#include "package_format.h"
#include "password_digest.h"

namespace {

// The fold worked out from the table of shifts and constants, without the format's arrays:
// byte 0 << 1 ^ 6B, byte 1 >> 2 ^ D4, byte 2 << 3 ^ 1F, byte 3 >> 1 ^ A2, bits shifted out lost.
uint32_t FoldByHand(uint32_t v) {
  uint32_t b0 = ((v & 0xFF) << 1) & 0xFF, b1 = ((v >> 8) & 0xFF) >> 2;
  uint32_t b2 = (((v >> 16) & 0xFF) << 3) & 0xFF, b3 = (v >> 24) >> 1;
  return (b0 ^ 0x6B) | (b1 ^ 0xD4) << 8 | (b2 ^ 0x1F) << 16 | (b3 ^ 0xA2) << 24;
}

TEST(Crc32, CheckValueAndEmptyInput) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("", 0), 0u);
}

TEST(Crc32, AgreesWithZlib) {
  std::mt19937 rng(11);
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; i++) all[i] = (uint8_t)i;
  std::vector<std::vector<uint8_t>> inputs = {all, {0}, {0xFF, 0xFF, 0xFF, 0xFF}};
  for (size_t n : {1, 2, 3, 127, 1000, 65536}) {
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = (uint8_t)rng();
    inputs.push_back(v);
  }
  for (const auto &v : inputs) {
    const uint32_t zlib = (uint32_t)crc32(0, v.data(), (uInt)v.size());
    EXPECT_EQ(Crc32(v.data(), (uint32_t)v.size()), zlib) << "length " << v.size();
    // In pieces, as the companion reads a file: the same value whatever the cut.
    const uint32_t cut = (uint32_t)v.size() / 3;
    EXPECT_EQ(Crc32Update(Crc32Update(0, v.data(), cut), v.data() + cut, (uint32_t)v.size() - cut),
              zlib)
        << "length " << v.size();
  }
}

TEST(FoldDigest, MatchesTheTableOfShiftsAndConstants) {
  EXPECT_EQ(FoldDigest(0), 0xA21FD46Bu);
  EXPECT_EQ(FoldDigest(0xFFFFFFFF), 0xDDE7EB95u);
  std::mt19937 rng(12);
  std::vector<uint32_t> values = {0x00000001, 0x80808080, 0x01010101, 0x7F7F7F7F, 0xCBF43926};
  for (int i = 0; i < 1000; i++) values.push_back((uint32_t)rng());
  for (uint32_t v : values) EXPECT_EQ(FoldDigest(v), FoldByHand(v)) << std::hex << v;
}

TEST(FoldDigest, LosesExactlyTheBitsShiftedOut) {
  // Out of each byte: bit 7 of byte 0, bits 0-1 of byte 1, bits 5-7 of byte 2, bit 0 of byte 3.
  // Flipping one of those leaves the digest alone; flipping any other bit changes it. A shift in
  // the wrong direction or by the wrong amount loses other bits.
  const uint32_t lost = 0x00000080 | 0x00000300 | 0x00E00000 | 0x01000000;
  for (uint32_t v : {0u, 0x12345678u, 0xFFFFFFFFu})
    for (int bit = 0; bit < 32; bit++) {
      uint32_t flip = 1u << bit;
      if (lost & flip) {
        EXPECT_EQ(FoldDigest(v ^ flip), FoldDigest(v)) << "bit " << bit;
      } else {
        EXPECT_NE(FoldDigest(v ^ flip), FoldDigest(v)) << "bit " << bit;
      }
    }
}

TEST(PasswordDigestOf, KnownAnswers) {
  EXPECT_EQ(PasswordDigestOf(""), 0xA21FD46Bu);           // an empty password
  EXPECT_EQ(PasswordDigestOf("123456789"), 0xC7BFDA27u);  // FoldDigest of the CRC check value
  EXPECT_EQ(PasswordDigestOf("Secret"), 0x8F6FEFCDu);
  EXPECT_EQ(PasswordDigestOf("secret"), 0x8C0FEEA1u) << "case matters";
}

TEST(PasswordDigestOf, IsTheFoldOfTheCrcOfTheBytesBeforeTheTerminator) {
  const char *texts[] = {"a", "pass word", "\xE4\xF6\xFC", "x\ty"};
  for (const char *t : texts) {
    uint32_t crc = (uint32_t)crc32(0, (const Bytef *)t, (uInt)strlen(t));
    EXPECT_EQ(PasswordDigestOf(t), FoldByHand(crc)) << t;
  }
  EXPECT_EQ(PasswordDigestOf("ab\0cd"), PasswordDigestOf("ab"));
}

TEST(ParseDigestText, ReadsLikeStrtoulBase16) {
  struct Case {
    const char *text;
    uint32_t expected;
  } cases[] = {
      {"A21FD46B", 0xA21FD46B},
      {"a21fd46b", 0xA21FD46B},
      {"a21FD46b", 0xA21FD46B},
      {"0", 0},
      {"00000000000000000001", 1},  // leading zeros are no overflow
      {"FFFFFFFF", 0xFFFFFFFF},
      {" \t\n\v\f\r1f", 0x1F},
      {"+ff", 0xFF},
      {"-1", 0xFFFFFFFF},  // negated in 32 bits, as strtoul does with a 32-bit long
      {"-ff", 0xFFFFFF01},
      {"0x1F", 0x1F},
      {"0X1f", 0x1F},
      {"  -0x10", 0xFFFFFFF0},
      {"0x", 0},  // no digit after the prefix: the 0 alone is read
      {"0xg", 0},
      {"0x0x5", 0},  // one prefix only
      {"12zz", 0x12},
      {"1 2", 1},
      {"g12", 0},
      {"", 0},
      {"   ", 0},
      {"+-1", 0},
      {"- 1", 0},
      {"x1", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ParseDigestText(c.text), c.expected) << '"' << c.text << '"';
    // The host's strtoul agrees wherever the value fits in 32 bits.
    EXPECT_EQ(ParseDigestText(c.text), (uint32_t)strtoul(c.text, nullptr, 16))
        << '"' << c.text << '"';
  }
}

TEST(ParseDigestText, TooLargeAValueGivesAllOnes) {
  // strtoul on a 32-bit Windows long gives ULONG_MAX for these, the sign notwithstanding.
  for (const char *text : {"100000000", "123456789ABCDEF0123", "-100000000", "0x1FFFFFFFF",
                           "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"})
    EXPECT_EQ(ParseDigestText(text), 0xFFFFFFFFu) << text;
}

TEST(ParseDigestText, ReadsBackTheTextTheBuilderWrites) {
  for (const char *password : {"", "Secret", "123456789", "a"}) {
    uint32_t digest = PasswordDigestOf(password);
    char upper[16], lower[16];
    snprintf(upper, sizeof upper, "%08X", (unsigned)digest);
    snprintf(lower, sizeof lower, "%x", (unsigned)digest);
    EXPECT_EQ(ParseDigestText(upper), digest) << upper;
    EXPECT_EQ(ParseDigestText(lower), digest) << lower;
  }
}

}  // namespace
