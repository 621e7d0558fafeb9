#include "password_digest.h"

#include "crc32.h"
#include "package_format.h"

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
