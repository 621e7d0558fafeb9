/*
 * Hides the settings block in place with two reversible byte transforms, run in the opposite order
 * to restore it.
 */
#include "scramble.h"

#include "package_format.h"

void FlipNibbles(uint8_t *bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    uint8_t b = (uint8_t)~bytes[i];
    bytes[i] = (uint8_t)((b << 4) | (b >> 4));
  }
}

void RollingXor(uint8_t *bytes, uint32_t length) {
  uint8_t k = kKeyFirst;
  for (uint32_t i = 0; i < length; i++) {
    bytes[i] ^= k;
    // The key takes 0xE9 - 0x17 + 1 = 211 values, so bytes[211] meets kKeyFirst again.
    k = (k == kKeyLast) ? kKeyFirst : (uint8_t)(k + 1);
  }
}

void ScrambleBlock(uint8_t *bytes, uint32_t length) {
  RollingXor(bytes, length);
  FlipNibbles(bytes, length);
}

void UnscrambleBlock(uint8_t *bytes, uint32_t length) {
  FlipNibbles(bytes, length);
  RollingXor(bytes, length);
}
