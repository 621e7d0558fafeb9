/*
 * Turns option texts into numbers, masks and sizes, and throws SatchelError with the option's name
 * for a text it cannot accept. ParseByteValue and the numeric form of ParseHookMask share
 * ParseNumber, whereas ParseSize reads its own decimal digits because a unit may follow them.
 */
#include "option_values.h"

#include <fmt/format.h>

#include <cctype>

#include "package_format.h"
#include "platform/satchel_error.h"

namespace {
// The 99 for other characters is above both bases in use, so one comparison refuses them as well
// as an "a" in a decimal number.
int DigitValue(char c, int base) {
  int d = (c >= '0' && c <= '9')   ? c - '0'
          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                   : 99;
  return d < base ? d : -1;
}

bool ParseNumber(const std::string &text, unsigned long *value) {
  int base = 10;
  size_t at = 0;
  // Needs a digit after the prefix: "0x1F" is 31, but "0x" alone stays decimal and fails at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) base = 16, at = 2;
  if (at >= text.size()) return false;
  unsigned long v = 0;
  for (; at < text.size(); at++) {
    int d = DigitValue(text[at], base);
    if (d < 0) return false;
    v = v * base + d;
    if (v > 0xFFFF) v = 0xFFFF;  // large enough to be refused, small enough not to wrap
  }
  *value = v;
  return true;
}
}  // namespace

uint8_t ParseByteValue(const std::string &option, const std::string &text) {
  unsigned long value = 0;
  if (!ParseNumber(text, &value) || value > 255)
    throw SatchelError(kExitBadInput,
                       fmt::format("{}: '{}' is not a number from 0 to 255", option, text));
  return (uint8_t)value;
}

uint8_t ParseHookMask(const std::string &option, const std::string &text) {
  // A first digit settles that the text is a number; hook names begin with letters.
  if (!text.empty() && DigitValue(text[0], 10) >= 0) return ParseByteValue(option, text);
  uint8_t mask = 0;
  size_t start = 0;
  // "start,end" sets two bits, and a repeated name changes nothing. Empty text or a comma at the
  // end leaves an empty name, which is refused.
  for (;;) {
    size_t comma = text.find(',', start);
    std::string name =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (name == "start")
      mask |= kHookStart;
    else if (name == "file")
      mask |= kHookFile;
    else if (name == "end")
      mask |= kHookEnd;
    else
      throw SatchelError(kExitBadInput,
                         fmt::format("{}: '{}' is not a hook; give start, file, end separated by "
                                     "commas, or a number from 0 to 255",
                                     option, name));
    if (comma == std::string::npos) return mask;
    start = comma + 1;
  }
}

uint64_t ParseSize(const std::string &option, const std::string &text, uint64_t limit) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') digits++;
  std::string unit;
  // Case is ignored, but a space is not: "8 MiB" has the unit " mib" and is refused.
  for (size_t i = digits; i < text.size(); i++) unit += (char)std::tolower((unsigned char)text[i]);
  static const struct {
    const char *name;
    int shift;
  } kUnits[] = {{"", 0}, {"b", 0}, {"kib", 10}, {"mib", 20}, {"gib", 30}};
  int shift = -1;
  for (const auto &u : kUnits)
    if (unit == u.name) shift = u.shift;
  auto refuse = [&](const std::string &why) -> uint64_t {
    throw SatchelError(kExitBadInput, fmt::format("{}: '{}' {}", option, text, why));
  };
  if (digits == 0 || shift < 0) {
    if (unit == "k" || unit == "kb" || unit == "m" || unit == "mb" || unit == "g" || unit == "gb")
      refuse("is ambiguous; write KiB, MiB or GiB (powers of 1024), or the bytes");
    refuse("is not a size; write bytes, or a number with KiB, MiB or GiB, such as 8MiB");
  }
  uint64_t value = 0;
  for (size_t i = 0; i < digits; i++) {
    value = value * 10 + (uint64_t)(text[i] - '0');
    // Tested after each digit, so a long number is refused as soon as it passes the limit.
    if (value > limit) refuse(fmt::format("is too large; at most {} bytes", limit));
  }
  // Compares before shifting, so the shift cannot overflow: "8MiB" has shift 20 and passes if
  // limit >> 20 is at least 8, then becomes 8388608.
  if (value > (limit >> shift)) refuse(fmt::format("is too large; at most {} bytes", limit));
  value <<= shift;
  if (value == 0) refuse("is no size; give at least 1 byte");
  return value;
}
