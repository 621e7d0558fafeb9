// The segment cipher of password-protected packages: key, byte transforms, positions.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "package_format.h"
#include "scramble.h"
#include "segment_cipher.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The tests release a key from MakeSegmentKey with free, so the unique_ptr needs this deleter; the
// default one would use delete on it. A null key is fine, because unique_ptr does not call its
// deleter for null.
struct FreeDeleter {
  void operator()(uint8_t *p) const { free(p); }
};
using Key = std::unique_ptr<uint8_t, FreeDeleter>;

// The standard fixes the mt19937 sequence for a given seed, so a failing run repeats with the same
// bytes. The cast keeps the low 8 bits of each 32-bit output.
Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto &b : v) b = (uint8_t)rng();
  return v;
}

// The shift is done in int, so bits above bit 7 appear and the cast has to drop them: 0x3A gives
// 0x3A0 | 0x03 = 0x3A3, cut to 0xA3.
uint8_t SwapHalves(uint8_t b) { return (uint8_t)((b << 4) | (b >> 4)); }

TEST(MakeSegmentKey, PasswordXorMask) {
  // The expected key bytes below were worked out from this mask, so a changed mask stops the test
  // here instead of looking like a fault in MakeSegmentKey.
  ASSERT_EQ(0, memcmp(kSegmentKeyMask, "\x3A\x95\xC6\x5F", 4));
  const char *password = "Secret";
  Key key(MakeSegmentKey((const uint8_t *)password, 6, kSegmentKeyMask, kSegmentKeyMaskSize));
  ASSERT_TRUE(key);
  // 'S' ^ 3A, 'e' ^ 95, 'c' ^ C6, 'r' ^ 5F, then the mask starts again: 'e' ^ 3A, 't' ^ 95.
  EXPECT_EQ(Bytes(key.get(), key.get() + 6), (Bytes{0x69, 0xF0, 0xA5, 0x2D, 0x5F, 0xE1}));
}

// A password of zeros makes the XOR show the mask itself. Five bytes over a two-byte mask end in
// the middle of a repeat, so the index must be i % 2 and not tied to the four bytes of
// kSegmentKeyMask.
TEST(MakeSegmentKey, MaskRepeatsWithItsOwnLength) {
  const uint8_t password[5] = {0, 0, 0, 0, 0}, mask[2] = {0xAA, 0x55};
  Key key(MakeSegmentKey(password, 5, mask, 2));
  ASSERT_TRUE(key);
  EXPECT_EQ(Bytes(key.get(), key.get() + 5), (Bytes{0xAA, 0x55, 0xAA, 0x55, 0xAA}));
}

// Null is the answer when either length is zero, whatever the pointers hold. A mask of length zero
// has no byte to repeat.
TEST(MakeSegmentKey, EmptyPasswordGivesNoKey) {
  const uint8_t password[1] = {'x'};
  EXPECT_EQ(MakeSegmentKey(password, 0, kSegmentKeyMask, 4), nullptr);
  EXPECT_EQ(MakeSegmentKey(password, 1, kSegmentKeyMask, 0), nullptr);
}

// Both directions are held against written-out bytes, since a round trip alone would miss a
// mistake that both share. Deciphering runs the steps backwards: 7D swapped is D7, ^ 3A = ED, NOT
// = 12.
TEST(SegmentBytes, KnownAnswers) {
  struct Case {
    uint8_t plain, key, stored;
  } cases[] = {
      {0x00, 0x00, 0xFF},  // NOT 00 = FF
      {0xFF, 0x00, 0x00}, {0x12, 0x00, 0xDE},
      {0x12, 0x3A, 0x7D},  // NOT 12 = ED, ^ 3A = D7, swapped = 7D
      {'M', 0x69, 0xBD},   // 'M' = 4D: NOT = B2, ^ 69 = DB, swapped = BD
  };
  for (const Case &c : cases) {
    EXPECT_EQ(EncipherByte(c.plain, c.key), c.stored)
        << std::hex << int(c.plain) << " " << int(c.key);
    EXPECT_EQ(DecipherByte(c.stored, c.key), c.plain)
        << std::hex << int(c.stored) << " " << int(c.key);
  }
}

TEST(SegmentBytes, EveryPairRoundTripsAndEachKeyIsAPermutation) {
  for (int k = 0; k < 256; k++) {
    // Cleared for each key. 256 inputs that give no value twice must fill all 256 outputs, which
    // is what makes the key's mapping a permutation.
    bool seen[256] = {};
    for (int b = 0; b < 256; b++) {
      uint8_t e = EncipherByte((uint8_t)b, (uint8_t)k);
      ASSERT_EQ(DecipherByte(e, (uint8_t)k), b) << "b " << b << ", k " << k;
      ASSERT_FALSE(seen[e]) << "key " << k << " maps two bytes to " << int(e);
      seen[e] = true;
      // With no key byte the cipher is the settings scramble's FlipNibbles; a key byte k adds
      // the swapped k to that.
      uint8_t flipped = (uint8_t)b;
      FlipNibbles(&flipped, 1);
      // Swapping halves distributes over XOR, so swap(~b ^ k) = swap(~b) ^ swap(k). For b = 12 and
      // k = 3A that is DE ^ A3 = 7D, the value in KnownAnswers.
      ASSERT_EQ(e, (uint8_t)(flipped ^ SwapHalves((uint8_t)k))) << "b " << b << ", k " << k;
    }
  }
}

TEST(TransformBuffer, ByteAtPositionPUsesKeyPModN) {
  const uint8_t key[3] = {0x11, 0x22, 0x33};
  struct Case {
    uint64_t position;
    uint8_t keyByte;
  } cases[] = {
      {0, 0x11},
      {1, 0x22},
      {2, 0x33},
      {3, 0x11},
      {1000, 0x22},
      {0x100000000ull, 0x22},  // 2^32 mod 3 = 1: positions are not cut to 32 bits
      {0x100000002ull, 0x11},
  };
  for (const Case &c : cases) {
    // A single byte per call isolates the position: its key byte is key[position % 3], so 1000
    // picks key[1]. If 2^32 were cut to 32 bits it would become 0 and pick 0x11 instead of 0x22.
    uint8_t b = 0x5C;
    TransformBuffer(&b, 1, key, 3, c.position, 1);
    EXPECT_EQ(b, EncipherByte(0x5C, c.keyByte)) << "position " << c.position;
    // The last argument chooses the direction, 1 to encipher and 0 to decipher. The position has
    // to be the same as before, or another key byte would be used to undo the first call.
    TransformBuffer(&b, 1, key, 3, c.position, 0);
    EXPECT_EQ(b, 0x5C) << "position " << c.position;
  }
}

// Any position modulo 1 is 0. Each stored byte is therefore NOT 42 = BD, ^ A5 = 18, swapped = 81.
TEST(TransformBuffer, AOneBytePasswordUsesOneKeyByteThroughout) {
  const uint8_t key[1] = {0xA5};
  Bytes v(300, 0x42);
  TransformBuffer(v.data(), (uint32_t)v.size(), key, 1, 0, 1);
  EXPECT_EQ(v, Bytes(300, EncipherByte(0x42, 0xA5)));
}

TEST(TransformBuffer, NoKeyLeavesTheBytesAlone) {
  Bytes v = {1, 2, 3};
  const uint8_t key[1] = {0x55};
  // Length zero comes with a valid pointer and the null pointer with length 4, so each condition
  // has to stop the transform by itself. Both directions are covered, one by each call.
  TransformBuffer(v.data(), 3, key, 0, 7, 0);
  TransformBuffer(v.data(), 3, nullptr, 4, 7, 1);
  EXPECT_EQ(v, (Bytes{1, 2, 3}));
}

TEST(TransformBuffer, InPiecesEqualsInOneGo) {
  const char *password = "pass word 7";  // 11 bytes: pieces rarely start at key byte 0
  Key key(MakeSegmentKey((const uint8_t *)password, 11, kSegmentKeyMask, 4));
  ASSERT_TRUE(key);
  const Bytes plain = RandomBytes(10000, 7);
  // Deciphering is run on the same random bytes without enciphering them first; that works because
  // the transform is defined for every byte value.
  for (int encipher : {1, 0}) {
    Bytes whole = plain;
    TransformBuffer(whole.data(), (uint32_t)whole.size(), key.get(), 11, 0, encipher);
    for (uint32_t piece : {1u, 3u, 11u, 4096u, 9999u}) {
      Bytes pieces = plain;
      for (uint32_t at = 0; at < pieces.size(); at += piece) {
        // The last piece may be short: pieces of 4096 leave 1808 bytes, and pieces of 9999 leave
        // one.
        uint32_t n = std::min<uint32_t>(piece, (uint32_t)pieces.size() - at);
        // The position is the piece's offset in the whole, which keeps the key in step. The second
        // piece of 4096 starts at key byte 4096 % 11 = 4; passing 0 would restart the key there.
        TransformBuffer(pieces.data() + at, n, key.get(), 11, at, encipher);
      }
      EXPECT_EQ(pieces, whole) << "pieces of " << piece
                               << (encipher ? ", enciphering" : ", deciphering");
    }
  }
}

TEST(TransformBuffer, SamePasswordRoundTripsAnotherDoesNot) {
  const Bytes plain = RandomBytes(5000, 8);
  Key right(MakeSegmentKey((const uint8_t *)"Secret", 6, kSegmentKeyMask, 4));
  // 'S' and 's' differ by 0x20, so the two keys differ in byte 0 alone. Deciphering with the wrong
  // one changes just the bytes at positions 0, 6, 12 and so on, each by 0x20.
  Key wrong(MakeSegmentKey((const uint8_t *)"secret", 6, kSegmentKeyMask, 4));
  ASSERT_TRUE(right && wrong);
  Bytes stored = plain;
  TransformBuffer(stored.data(), (uint32_t)stored.size(), right.get(), 6, 0, 1);
  EXPECT_NE(stored, plain);
  Bytes again = plain;
  TransformBuffer(again.data(), (uint32_t)again.size(), right.get(), 6, 0, 1);
  EXPECT_EQ(again, stored) << "the cipher must be deterministic";

  Bytes back = stored;
  TransformBuffer(back.data(), (uint32_t)back.size(), right.get(), 6, 0, 0);
  EXPECT_EQ(back, plain);
  Bytes garbled = stored;
  TransformBuffer(garbled.data(), (uint32_t)garbled.size(), wrong.get(), 6, 0, 0);
  EXPECT_NE(garbled, plain);
}

TEST(TransformBuffer, WorkedExample) {
  // A cabinet's first bytes enciphered with the password "Secret"; docs/format.md shows the same.
  Key key(MakeSegmentKey((const uint8_t *)"Secret", 6, kSegmentKeyMask, 4));
  ASSERT_TRUE(key);
  Bytes v = {'M', 'S', 'C', 'F', 0, 0, 0, 0};
  // The four zeros show the key with its halves swapped and inverted: FF ^ 5F = A0 is stored as
  // 0A. The key wraps at position 6, where FF ^ 69 = 96 gives 69.
  TransformBuffer(v.data(), (uint32_t)v.size(), key.get(), 6, 0, 1);
  EXPECT_EQ(v, (Bytes{0xBD, 0xC5, 0x91, 0x49, 0x0A, 0xE1, 0x69, 0xF0}));
}

}  // namespace

// The word-at-a-time path against the definition, byte by byte: every key length a password can
// have, start positions inside and across the key, and lengths that leave a tail.
TEST(TransformBuffer, AgreesWithTheByteDefinitionForEveryKeyLength) {
  std::vector<uint8_t> plain(1000);
  for (size_t i = 0; i < plain.size(); i++) plain[i] = (uint8_t)(i * 37 + 11);
  for (uint32_t n = 1; n <= 127; n++) {
    std::vector<uint8_t> key(n);
    // 13 is odd, so the values i * 13 stay distinct modulo 256 and no two key bytes are equal. A
    // key index that is off by one therefore changes the result.
    for (uint32_t i = 0; i < n; i++) key[i] = (uint8_t)(0xA5 ^ (i * 13));
    for (uint64_t position : {(uint64_t)0, (uint64_t)1, (uint64_t)n + 3, (uint64_t)0x100000001}) {
      // The lengths follow the key: for n = 1 they start at 3 bytes, less than a word, and for n =
      // 127 they are 507, 508 and 513. The fixed 1000 adds a long run for short keys.
      for (uint32_t length : {4 * n - 1, 4 * n, 4 * n + 5, (uint32_t)1000}) {
        if (length > plain.size()) continue;
        std::vector<uint8_t> fast(plain.begin(), plain.begin() + length), slow = fast;
        TransformBuffer(fast.data(), length, key.data(), n, position, 1);
        for (uint32_t i = 0; i < length; i++)
          slow[i] = EncipherByte(slow[i], key[(position + i) % n]);
        ASSERT_EQ(fast, slow) << "n " << n << " position " << position << " length " << length;
        TransformBuffer(fast.data(), length, key.data(), n, position, 0);
        // plain is longer than the piece, so the comparison covers its first length bytes rather
        // than the whole vectors.
        ASSERT_TRUE(std::equal(fast.begin(), fast.end(), plain.begin()))
            << "n " << n << " position " << position << " length " << length;
      }
    }
  }
}
