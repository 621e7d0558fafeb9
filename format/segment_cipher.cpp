#include "segment_cipher.h"

#include <stdlib.h>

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

uint8_t DecipherByte(uint8_t b, uint8_t k) { return (uint8_t)~(SwapNibbles(b) ^ k); }

void TransformBuffer(uint8_t *bytes, uint32_t length, const uint8_t *key, uint32_t n,
                     uint64_t position, int encipher) {
  if (n == 0 || !key) return;  // no key, nothing to do (and no division by zero)
  uint32_t k = PositionModulo(position, n);
  if (encipher) {
    for (uint32_t i = 0; i < length; i++) {
      bytes[i] = EncipherByte(bytes[i], key[k]);
      if (++k == n) k = 0;
    }
  } else {
    for (uint32_t i = 0; i < length; i++) {
      bytes[i] = DecipherByte(bytes[i], key[k]);
      if (++k == n) k = 0;
    }
  }
}
