#include "segment_cipher.h"

#include <stdlib.h>
#include <string.h>

static inline uint8_t SwapNibbles(uint8_t b) { return (uint8_t)((b << 4) | (b >> 4)); }

uint8_t *MakeSegmentKey(const uint8_t *password, uint32_t n, const uint8_t *mask, uint32_t m) {
  if (n == 0 || m == 0) return 0;
  uint8_t *key = (uint8_t *)malloc(n);
  if (!key) return 0;
  for (uint32_t i = 0; i < n; i++) key[i] = (uint8_t)(password[i] ^ mask[i % m]);
  return key;
}

// position mod n, one bit at a time: a 64-bit division would pull libgcc's helper into the stub.
static uint32_t PositionModulo(uint64_t position, uint32_t n) {
  uint64_t r = (uint32_t)(position >> 32) % n;
  for (int bit = 31; bit >= 0; bit--) {
    r = (r << 1) | ((position >> bit) & 1);
    if (r >= n) r -= n;
  }
  return (uint32_t)r;
}

uint8_t EncipherByte(uint8_t b, uint8_t k) { return SwapNibbles((uint8_t)(~b ^ k)); }

uint8_t DecipherByte(uint8_t b, uint8_t k) { return (uint8_t) ~(SwapNibbles(b) ^ k); }

// Passwords are at most 127 bytes; the word loop keeps four copies of the key on the stack.
static constexpr uint32_t kWordKeyLimit = 128;

static inline uint32_t SwapNibbles32(uint32_t w) {
  return ((w & 0x0F0F0F0Fu) << 4) | ((w >> 4) & 0x0F0F0F0Fu);
}

void TransformBuffer(uint8_t *bytes, uint32_t length, const uint8_t *key, uint32_t n,
                     uint64_t position, int encipher) {
  if (n == 0 || !key) return;  // no key, nothing to do (and no division by zero)
  uint32_t k = PositionModulo(position, n);
  uint32_t done = 0;
  if (n < kWordKeyLimit && length >= 4 * n) {
    // Four bytes at a time: NOT (swap(s) XOR k) is swap(s) XOR (NOT k), and swap(NOT b XOR k) is
    // swap(b XOR NOT k), so the key is inverted once, laid out over 4n bytes (a whole number of
    // words and of keys) and taken a word at a time. A byte at a time cannot reach the speed a
    // segment of hundreds of megabytes needs.
    uint32_t words[kWordKeyLimit];
    uint8_t *laid = (uint8_t *)words;
    for (uint32_t i = 0; i < 4 * n; i++) laid[i] = (uint8_t)~key[(k + i) % n];
    uint32_t count = length / 4, j = 0;
    for (uint32_t w = 0; w < count; w++) {
      uint32_t v;
      memcpy(&v, bytes + 4 * w, 4);
      v = encipher ? SwapNibbles32(v ^ words[j]) : SwapNibbles32(v) ^ words[j];
      memcpy(bytes + 4 * w, &v, 4);
      if (++j == n) j = 0;
    }
    done = count * 4;
    k = (k + done % n) % n;
  }
  for (uint32_t i = done; i < length; i++) {
    bytes[i] = encipher ? EncipherByte(bytes[i], key[k]) : DecipherByte(bytes[i], key[k]);
    if (++k == n) k = 0;
  }
}
