/*
 * Converts between UTF-8 and UTF-16 through the 32-bit value of each code point. UTF-8 input is
 * checked strictly and the first bad sequence ends the conversion, while UTF-16 input always gives
 * a result, with a replacement for a surrogate that has no partner.
 */
#include "utf16_text.h"

namespace {
void PutUtf8(char32_t c, std::string *out) {
  if (c < 0x80) {
    *out += (char)c;
  } else if (c < 0x800) {
    *out += (char)(0xC0 | (c >> 6));
    *out += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += (char)(0xE0 | (c >> 12));
    *out += (char)(0x80 | ((c >> 6) & 0x3F));
    *out += (char)(0x80 | (c & 0x3F));
  } else {
    *out += (char)(0xF0 | (c >> 18));
    *out += (char)(0x80 | ((c >> 12) & 0x3F));
    *out += (char)(0x80 | ((c >> 6) & 0x3F));
    *out += (char)(0x80 | (c & 0x3F));
  }
}
}  // namespace

bool Utf8ToUtf16(const std::string &utf8, std::u16string *utf16) {
  utf16->clear();
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = (unsigned char)utf8[i];
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (length == 0 || i + length > utf8.size()) return false;
    // The shift leaves the lead's data bits, 0x0F for length 3. E2 82 AC gives 2, then 0x82, then
    // 0x20AC.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; k++) {
      const unsigned char next = (unsigned char)utf8[i + k];
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by length, the table refuses overlong forms: C0 80 decodes to 0, below the 0x80 that
    // two bytes must reach.
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
    if (c < 0x10000) {
      *utf16 += (char16_t)c;
    } else {
      *utf16 += (char16_t)(0xD800 + ((c - 0x10000) >> 10));
      *utf16 += (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    i += length;
  }
  return true;
}

std::string Utf16ToUtf8(const std::u16string &utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); i++) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // ++i uses up the low surrogate, so the loop does not meet it alone.
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    PutUtf8(c, &out);
  }
  return out;
}
