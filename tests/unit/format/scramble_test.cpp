// The settings-block scramble: FlipNibbles, RollingXor and the order in which builder and stub
// apply them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "package_format.h"
#include "scramble.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto &b : v) b = (uint8_t)rng();
  return v;
}

uint8_t SwapHalves(uint8_t b) { return (uint8_t)((b << 4) | (b >> 4)); }

// The rolling key byte at position i, worked out from the key range alone.
uint8_t RollingKeyAt(size_t i) { return (uint8_t)(0x17 + i % (0xE9 - 0x17 + 1)); }

TEST(FlipNibbles, KnownAnswers) {
  struct Case {
    uint8_t in, out;
  } cases[] = {
      {0x12, 0xDE}, {0x00, 0xFF}, {0xFF, 0x00}, {0x01, 0xEF},
      {0x80, 0xF7}, {0x3C, 0x3C}, {0xF0, 0xF0}, {0xA7, 0x85},
  };
  for (const Case &c : cases) {
    uint8_t b = c.in;
    FlipNibbles(&b, 1);
    EXPECT_EQ(b, c.out) << "in 0x" << std::hex << int(c.in);
  }
}

TEST(FlipNibbles, IsItsOwnInverseForEveryByte) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; i++) all[i] = (uint8_t)i;
  std::vector<uint8_t> v = all;
  FlipNibbles(v.data(), (uint32_t)v.size());
  EXPECT_NE(v, all);
  FlipNibbles(v.data(), (uint32_t)v.size());
  EXPECT_EQ(v, all);
}

TEST(FlipNibbles, LengthZeroTouchesNothing) {
  uint8_t b = 0x12;
  FlipNibbles(&b, 0);
  RollingXor(&b, 0);
  EXPECT_EQ(b, 0x12);
}

TEST(RollingXor, KeyRunsFrom0x17To0xE9AndWraps) {
  ASSERT_EQ(kKeyFirst, 0x17);
  ASSERT_EQ(kKeyLast, 0xE9);
  std::vector<uint8_t> v(3 * 211 + 5, 0);  // zeros show the key stream itself
  RollingXor(v.data(), (uint32_t)v.size());
  EXPECT_EQ(v[0], 0x17);
  EXPECT_EQ(v[1], 0x18);
  EXPECT_EQ(v[210], 0xE9);
  EXPECT_EQ(v[211], 0x17) << "the key must wrap after 0xE9, at byte 211";
  EXPECT_EQ(v[212], 0x18);
  for (size_t i = 0; i < v.size(); i++) ASSERT_EQ(v[i], RollingKeyAt(i)) << "at byte " << i;
}

TEST(RollingXor, IsItsOwnInverse) {
  std::vector<uint8_t> plain = RandomBytes(1000, 1), v = plain;
  RollingXor(v.data(), (uint32_t)v.size());
  EXPECT_NE(v, plain);
  RollingXor(v.data(), (uint32_t)v.size());
  EXPECT_EQ(v, plain);
}

TEST(ScrambleBlock, IsRollingXorThenFlipNibbles) {
  std::vector<uint8_t> plain = RandomBytes(500, 2), v = plain;
  ScrambleBlock(v.data(), (uint32_t)v.size());
  for (size_t i = 0; i < plain.size(); i++) {
    uint8_t x = (uint8_t)(plain[i] ^ RollingKeyAt(i));
    ASSERT_EQ(v[i], SwapHalves((uint8_t)~x)) << "at byte " << i;
  }
}

TEST(ScrambleBlock, WorkedExample) {
  // The head of a block with one segment of 1024 bytes; docs/format.md shows the same bytes.
  std::vector<uint8_t> v = {0x53, 0x41, 0x54, 0x01, 0x00, 0x04, 0x00, 0x00};
  ScrambleBlock(v.data(), (uint32_t)v.size());
  EXPECT_EQ(v, (std::vector<uint8_t>{0xBB, 0x6A, 0x2B, 0x4E, 0x4E, 0x7E, 0x2E, 0x1E}));
}

TEST(UnscrambleBlock, UndoesTheBuilderOrderAcrossTheKeyWrap) {
  for (uint32_t n : {0u, 1u, 210u, 211u, 212u, 4096u}) {
    std::vector<uint8_t> plain = RandomBytes(n, n), v = plain;
    ScrambleBlock(v.data(), n);
    UnscrambleBlock(v.data(), n);
    EXPECT_EQ(v, plain) << "length " << n;
  }
}

TEST(UnscrambleBlock, TheBuilderOrderDoesNotUndoItself) {
  // The two transforms commute only for key bytes whose halves are equal (0x22, 0x33, ...), so
  // undoing in the wrong order leaves plain ^ k ^ swap(k) at every byte.
  std::vector<uint8_t> plain = RandomBytes(422, 3), v = plain;
  ScrambleBlock(v.data(), (uint32_t)v.size());
  RollingXor(v.data(), (uint32_t)v.size());
  FlipNibbles(v.data(), (uint32_t)v.size());
  for (size_t i = 0; i < plain.size(); i++) {
    uint8_t k = RollingKeyAt(i);
    ASSERT_EQ(v[i], (uint8_t)(plain[i] ^ k ^ SwapHalves(k))) << "at byte " << i;
  }
  EXPECT_NE(v, plain);
}

}  // namespace
