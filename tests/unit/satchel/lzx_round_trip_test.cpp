// Our LZX compressor, checked by libmspack's LZX decoder (lzxd, through its cabinet reader, as
// the stub carries it): every input of a table comes back byte for byte at every window size,
// each frame is one CFDATA block of 32768 bytes (the last shorter) no larger than planned, and
// the output depends on nothing but the input.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "cabinet/lzx_format.h"
#include "cabinet_payload.h"
#include "cabinet_reader.h"
#include "package_format.h"

namespace {
using cabtest::Bytes;
using cabtest::Payload;
using cabtest::Random;
using cabtest::Text;

constexpr size_t kFrame = kLzxFrameSize;

// x86-like code: instructions of random bytes with CALLs (E8 and a 32-bit relative target)
// to a few functions, so that translated targets repeat; E8 bytes also fall where they cannot
// be calls (operands, the last 10 bytes of frames).
Bytes Executable(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  const uint32_t functions[] = {0x1000, 0x2480, 0x7f00, 0x12345, 0x30000};
  Bytes out;
  while (out.size() < n) {
    uint32_t pick = rng() % 10;
    if (pick < 3) {
      int32_t relative = (int32_t)(functions[rng() % 5] - (uint32_t)(out.size() + 5));
      out.push_back(0xE8);
      for (int b = 0; b < 4; b++) out.push_back((uint8_t)((uint32_t)relative >> (8 * b)));
    } else if (pick < 4) {
      out.push_back(0xE8);  // a lone E8 byte, followed by whatever comes
    } else {
      static const uint8_t kOps[][3] = {{0x8B, 0x45, 0x08}, {0x89, 0xE5, 0x55}, {0x83, 0xC4, 0x10}};
      const uint8_t *op = kOps[rng() % 3];
      out.insert(out.end(), op, op + 3);
    }
  }
  out.resize(n);
  return out;
}

// A table of 16-byte records drawn from a few hundred: matches at offsets that are multiples of
// 16, whose low three bits the aligned offset tree codes in next to nothing.
Bytes Records(size_t n, uint32_t seed) {
  const Bytes pool = Random(300 * 16, seed);
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    size_t at = 16 * (rng() % 300);
    out.insert(out.end(), pool.begin() + (ptrdiff_t)at, pool.begin() + (ptrdiff_t)at + 16);
  }
  out.resize(n);
  return out;
}

Bytes Runs(size_t n) {
  Bytes out;
  for (size_t run = 1; out.size() < n; run = run * 3 + 1)
    out.insert(out.end(), std::min(run % 70000 + 1, n - out.size()), (uint8_t)run);
  return out;
}

Bytes Repeated(const Bytes &unit, size_t n) {
  Bytes out;
  while (out.size() < n) out.insert(out.end(), unit.begin(), unit.end());
  out.resize(n);
  return out;
}

// Text with words from a small vocabulary, as a manual or a log, and E8 bytes nowhere.
Bytes Words(size_t n, uint32_t seed) {
  static const char *kWords[] = {"the",     "setup",     "file",   "window", "of",
                                 "and",     "installer", "folder", "is",     "a",
                                 "package", "error",     "value",  "to"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += std::string(kWords[rng() % 14]) + (rng() % 9 ? " " : ".\n");
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

// Tokens of 3 to 5 random bytes from a pool of 40, each followed by a random byte: matches too
// short for the trees, found only through the tables of the nearest 3- and 4-byte strings.
Bytes ShortRepeats(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Bytes> pool;
  for (int t = 0; t < 40; t++) pool.push_back(Random(3 + t % 3, seed + 1 + t));
  Bytes out;
  while (out.size() < n) {
    const Bytes &token = pool[rng() % pool.size()];
    out.insert(out.end(), token.begin(), token.end());
    out.push_back((uint8_t)rng());
  }
  out.resize(n);
  return out;
}

struct Input {
  const char *name;
  std::function<Bytes(unsigned windowBits)> make;
};

const Input kInputs[] = {
    {"empty", [](unsigned) { return Bytes(); }},
    {"one_byte", [](unsigned) { return Bytes{0x41}; }},
    {"eleven_E8", [](unsigned) { return Bytes(11, 0xE8); }},
    {"incompressible", [](unsigned) { return Random(3 * kFrame + 4321, 7); }},
    {"long_runs", [](unsigned) { return Runs(5 * kFrame + 3); }},
    {"text", [](unsigned) { return Words(9 * kFrame + 77, 8); }},
    {"records", [](unsigned) { return Records(4 * kFrame + 40, 21); }},
    {"short_repeats", [](unsigned) { return ShortRepeats(3 * kFrame + 5, 22); }},
    {"executable", [](unsigned) { return Executable(6 * kFrame + 10, 9); }},
    {"frame_less_one", [](unsigned) { return Text(kFrame - 1); }},
    {"frame", [](unsigned) { return Executable(kFrame, 10); }},
    {"frame_and_one", [](unsigned) { return Executable(kFrame + 1, 11); }},
    {"frame_and_ten", [](unsigned) { return Executable(kFrame + 10, 12); }},
    {"frame_and_eleven", [](unsigned) { return Executable(kFrame + 11, 13); }},
    {"two_frames_less_one", [](unsigned) { return Words(2 * kFrame - 1, 14); }},
    // Around the window: a random unit, then copies of it at its own distance: the window less
    // 3 (the farthest a match reaches), the window less 2 and the window (beyond reach).
    {"window_less_three", [](unsigned w) { return Repeated(Random((1u << w) - 3, 15), 3u << w); }},
    {"window_less_two", [](unsigned w) { return Repeated(Random((1u << w) - 2, 16), 3u << w); }},
    {"window", [](unsigned w) { return Repeated(Random(1u << w, 17), (3u << w) + 1); }},
    // Text and noise mixed in one frame and across frames: blocks of either kind side by side.
    {"text_then_noise",
     [](unsigned) {
       Bytes out = Words(kFrame + 5000, 18), noise = Random(2 * kFrame, 19);
       out.insert(out.end(), noise.begin(), noise.end());
       Bytes more = Words(3 * kFrame, 20);
       out.insert(out.end(), more.begin(), more.end());
       return out;
     }},
};

struct Case {
  size_t input;
  unsigned windowBits;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (size_t i = 0; i < std::size(kInputs); i++)
    for (unsigned w = kLzxMinWindowBits; w <= kLzxMaxWindowBits; w++)
      if (w <= 17 || w == 21 || std::string(kInputs[i].name).rfind("window", 0) == 0)
        cases.push_back({i, w});
  return cases;
}

class LzxRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(LzxRoundTrip, ComesBackWholeInFramesOfOneBlockEach) {
  const Case c = GetParam();
  const Bytes data = kInputs[c.input].make(c.windowBits);
  Payload payload;
  payload.Add("data.bin", data);
  Bytes cab = payload.Write(Compression::kLzx, 1, c.windowBits);

  cabtest::Read read = cabtest::ReadCabinet(cab);
  ASSERT_EQ(read.error, MSPACK_ERR_OK);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_TRUE(read.entries[0].bytes == data) << "the bytes differ";

  EXPECT_EQ(GetU16(&cab[kCabHeaderSize + 6]), 0x0003 | (c.windowBits << 8)) << "folder type";
  std::vector<uint32_t> sizes = cabtest::BlockSizes(cab);
  ASSERT_EQ(sizes.size(), (data.size() + kFrame - 1) / kFrame);
  uint32_t at = GetU32(&cab[kCabHeaderSize]);
  for (size_t b = 0; b < sizes.size(); b++) {
    uint32_t expanded = GetU16(&cab[at + 6]);
    EXPECT_EQ(expanded, std::min(kFrame, data.size() - b * kFrame)) << "block " << b;
    EXPECT_LE(sizes[b], expanded + kLzxFrameOverhead) << "block " << b;
    EXPECT_EQ(sizes[b] % 2, 0u) << "block " << b << " does not end on a 16-bit word";
    at += kCabDataHeaderSize + sizes[b];
  }
  EXPECT_EQ(payload.Write(Compression::kLzx, 4, c.windowBits), cab) << "not reproducible";
}

INSTANTIATE_TEST_SUITE_P(Inputs, LzxRoundTrip, ::testing::ValuesIn(Cases()), [](const auto &info) {
  return std::string(kInputs[info.param.input].name) + "_window" +
         std::to_string(info.param.windowBits);
});

TEST(Lzx, RecordsAtOffsetsOfSixteenTakeAnAlignedOffsetBlock) {
  // The first frame's bits: E8 translation on and its 32-bit size, then the first block's type.
  Payload payload;
  payload.Add("table.bin", Records(4 * kFrame, 22));
  Bytes cab = payload.Write(Compression::kLzx);
  const uint8_t *data = &cab[GetU32(&cab[kCabHeaderSize]) + kCabDataHeaderSize];
  uint64_t bits = 0;
  for (int word = 0; word < 3; word++) bits = bits << 16 | GetU16(data + 2 * word);
  EXPECT_EQ(bits >> 47, 1u) << "E8 translation";
  EXPECT_EQ((bits >> 15) & 0xFFFFFFFF, kLzxTranslationSize);
  EXPECT_EQ((bits >> 12) & 7, kLzxBlockAligned);
  EXPECT_TRUE(cabtest::ReadCabinet(cab).entries.at(0).bytes == payload.contents[0]);
}

TEST(Lzx, MatchesReachTheWholeWindowLessFour) {
  // Copies at the farthest distance a match goes: the output holds the unit about once. A unit
  // one byte longer, at the distance LZX allows but 7-Zip expands wrong, is sent as literals.
  for (unsigned w = kLzxMinWindowBits; w <= kLzxMaxWindowBits; w++) {
    SCOPED_TRACE(w);
    for (uint32_t unit : {(1u << w) - 4, (1u << w) - 3}) {
      const Bytes data = Repeated(Random(unit, w), 3u << w);
      Payload payload;
      payload.Add("data.bin", data);
      Bytes cab = payload.Write(Compression::kLzx, 1, w);
      if (unit == (1u << w) - 4)
        EXPECT_LT(cab.size(), data.size() * 2 / 5);
      else
        EXPECT_GT(cab.size(), data.size() * 9 / 10);
      EXPECT_TRUE(cabtest::ReadCabinet(cab).entries.at(0).bytes == data);
    }
  }
}

}  // namespace
