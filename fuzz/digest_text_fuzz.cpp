// The PasswordDigest text as the stub reads it, against the C library's strtoull on this host:
// ParseDigestText promises strtoul's rules for a 32-bit unsigned long (white space, a sign, 0x,
// the first non-digit ends it, a value past 32 bits gives 0xFFFFFFFF), whatever the C library.
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "password_digest.h"

namespace {
// strtoul with a 32-bit unsigned long: the magnitude must fit in 32 bits, then a minus negates it.
uint32_t Reference(const char *text) {
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = *p == '-';
  errno = 0;
  unsigned long long value = strtoull(text, 0, 16);
  if (errno == ERANGE) return 0xFFFFFFFFu;
  unsigned long long magnitude = negative ? 0ull - value : value;
  if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  return negative ? (uint32_t)(0u - (uint32_t)magnitude) : (uint32_t)magnitude;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The record's text: its bytes up to the first zero, in a buffer of exactly that size.
  char *text = (char *)malloc(size + 1);
  if (size) memcpy(text, data, size);
  text[size] = 0;
  if (ParseDigestText(text) != Reference(text)) abort();
  free(text);
  return 0;
}
