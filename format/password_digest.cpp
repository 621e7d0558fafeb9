#include "password_digest.h"

#include "package_format.h"

uint32_t Crc32(const void *bytes, uint32_t length) {
  // The table is made on every call: passwords are short and this keeps the stub free of a
  // kilobyte of static data.
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int j = 0; j < 8; j++) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    table[i] = c;
  }
  const uint8_t *p = (const uint8_t *)bytes;
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < length; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t FoldDigest(uint32_t v) {
  uint32_t out = 0;
  for (int i = 0; i < 4; i++) {
    uint8_t b = (uint8_t)(v >> (8 * i));
    int shift = kFoldShift[i];
    b = shift >= 0 ? (uint8_t)(b << shift) : (uint8_t)(b >> -shift);
    out |= (uint32_t)(uint8_t)(b ^ kFoldXor[i]) << (8 * i);
  }
  return out;
}

uint32_t PasswordDigestOf(const char *text) {
  uint32_t n = 0;
  while (text[n]) n++;
  return FoldDigest(Crc32(text, n));
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint32_t ParseDigestText(const char *text) {
  // strtoul's rules, spelled out so that host and stub agree whatever the C library.
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexValue(p[2]) >= 0) p += 2;
  uint64_t value = 0;
  bool overflow = false;
  for (int d; (d = HexValue(*p)) >= 0; p++) {
    value = value * 16 + (uint64_t)d;
    if (value > 0xFFFFFFFFu) overflow = true, value = 0xFFFFFFFFu;
  }
  if (overflow) return 0xFFFFFFFFu;
  uint32_t v = (uint32_t)value;
  return negative ? (uint32_t)(0u - v) : v;
}
