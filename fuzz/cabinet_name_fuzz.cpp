// A name stored in a cabinet, made safe: whatever the bytes, the result fits its buffer and is a
// relative path that stays inside the folder it is joined to. The first input byte picks the
// buffer's capacity, KeepFolders and the code page (single-byte, or 932's lead bytes); the rest
// is the name. The output buffer has exactly that capacity, so AddressSanitizer sees any byte
// written past it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "cabinet_name.h"

namespace {
int Cp932Lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

bool Same(const char *a, uint32_t n, const char *word) {
  uint32_t i = 0;
  for (; i < n && word[i]; i++)
    if (Upper(a[i]) != word[i]) return false;
  return i == n && !word[i];
}

// The base name (before the first dot, trailing spaces dropped) names a device in every folder.
// Windows also takes the Latin-1 superscripts for the digit of COM and LPT ("COM¹"), which are
// those bytes in the Western code page 1252.
bool IsDevice(const char *component, uint32_t length, bool westernDigits) {
  uint32_t base = 0;
  while (base < length && component[base] != '.') base++;
  while (base > 0 && component[base - 1] == ' ') base--;
  static const char *const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char *device : kDevices)
    if (Same(component, base, device)) return true;
  if (base != 4 || !(Same(component, 3, "COM") || Same(component, 3, "LPT"))) return false;
  uint8_t digit = (uint8_t)component[3];
  return (digit >= '0' && digit <= '9') ||
         (westernDigits && (digit == 0xB9 || digit == 0xB2 || digit == 0xB3));
}

// Checks one component of the result [begin, begin + length), walked by characters.
void CheckComponent(const char *begin, uint32_t length, LeadByteTest lead) {
  if (length == 0) abort();  // "a\\\\b" or a leading separator
  if (length <= 2 && begin[0] == '.' && (length == 1 || begin[1] == '.')) abort();  // . or ..
  if (IsDevice(begin, length, !lead)) abort();
  char last = 0;
  for (uint32_t i = 0; i < length; i++) {
    uint8_t c = (uint8_t)begin[i];
    if (lead && lead(c) && i + 1 < length) {
      last = 0;  // a double-byte character: its trail byte is no separator, dot or space
      i++;
      continue;
    }
    if (c < 0x20 || strchr("<>:\"|?*/", c)) abort();  // drives, streams, wildcards, slashes
    last = (char)c;
  }
  if (last == '.' || last == ' ') abort();  // Windows would strip it and open another name
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  uint8_t options = data[0];
  uint32_t capacity = 1 + (options & 0x3F) * 5;  // 1 to 316 bytes
  int keepFolders = options & 0x40;
  LeadByteTest lead = (options & 0x80) ? Cp932Lead : 0;
  char *name = (char *)malloc(size);
  memcpy(name, data + 1, size - 1);
  name[size - 1] = 0;
  char *out = (char *)malloc(capacity);

  CabinetNameStatus status = SafeCabinetName(name, keepFolders, out, capacity, lead);
  size_t n = strnlen(out, capacity);
  if (n == capacity) abort();  // not terminated inside its buffer
  if (status != kNameOk) {
    if (n != 0) abort();
  } else {
    if (n == 0) abort();
    uint32_t start = 0, components = 0;
    for (uint32_t i = 0;; i++) {
      bool end = i == n;
      if (!end && lead && lead((uint8_t)out[i]) && i + 1 < n) {
        i++;
        continue;
      }
      if (end || out[i] == '\\') {
        CheckComponent(out + start, i - start, lead);
        components++;
        start = i + 1;
      }
      if (end) break;
    }
    if (!keepFolders && components != 1) abort();
  }
  free(out);
  free(name);
  return 0;
}
