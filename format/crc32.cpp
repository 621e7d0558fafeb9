#include "crc32.h"

uint32_t Crc32Update(uint32_t crc, const void *bytes, uint32_t length) {
  // The table is made on every call, on the stack: the stub and the companion carry no kilobyte
  // of static data for it, and against a piece of 64 KiB its making costs under 1 %.
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int j = 0; j < 8; j++) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    table[i] = c;
  }
  const uint8_t *p = (const uint8_t *)bytes;
  crc = ~crc;
  for (uint32_t i = 0; i < length; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t Crc32(const void *bytes, uint32_t length) { return Crc32Update(0, bytes, length); }
