#include "crc32.h"

namespace {
uint32_t table[256];  // made on first use: a kilobyte of .bss rather than of the file
}

uint32_t Crc32Update(uint32_t crc, const uint8_t *bytes, size_t n) {
  if (table[1] == 0) {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int j = 0; j < 8; j++) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
      table[i] = c;
    }
  }
  crc = ~crc;
  for (size_t i = 0; i < n; i++) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
