#include "code_page.h"

#include <memory>

#include "windows_names.h"

namespace {
// Decodes one UTF-8 sequence at text[*at]; false for a malformed, overlong or surrogate one.
bool NextCharacter(const std::string &text, size_t *at, char32_t *c) {
  const unsigned char lead = (unsigned char)text[*at];
  size_t length = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 0;
  if (length == 0 || *at + length > text.size()) return false;
  // The mask keeps the lead byte's payload bits. For C3 A9 the length is 2, the mask 0x1F and code
  // starts as 3; the next byte makes it (3 << 6) | 0x29 = 0xE9.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; k++) {
    const unsigned char next = (unsigned char)text[*at + k];
    if ((next & 0xC0) != 0x80) return false;
    code = (code << 6) | (next & 0x3F);
  }
  // Indexed by length: the smallest code that needs that many bytes. C0 80 decodes to 0, below
  // 0x80, so it is refused as overlong.
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return false;
  *at += length;
  *c = code;
  return true;
}
}  // namespace

const std::vector<unsigned> &PackageCodePages() {
  static const std::vector<unsigned> kPages = {874,  932,  936,  949,  950,  1250, 1251,
                                               1252, 1253, 1254, 1255, 1256, 1257, 1258};
  return kPages;
}

bool IsPackageCodePage(unsigned codePage) {
  for (unsigned page : PackageCodePages())
    if (page == codePage) return true;
  return false;
}

std::string PackageCodePageList() { return "874, 932, 936, 949, 950 and 1250 to 1258"; }

bool EncodeInCodePage(unsigned codePage, const std::string &utf8, std::string *bytes,
                      char32_t *missing) {
  bytes->clear();
  // Created at the first character that needs it and kept for the rest of the text, so pure ASCII
  // opens no converter.
  std::unique_ptr<NativeCodePage> native;
  for (size_t at = 0; at < utf8.size();) {
    const size_t from = at;
    char32_t c = 0;
    if (!NextCharacter(utf8, &at, &c)) {
      *missing = 0xFFFFFFFF;
      return false;
    }
    if (c < 0x80) {
      // ASCII has the same bytes in every ANSI code page.
      *bytes += (char)c;
      continue;
    }
    bool encoded = false;
    if (codePage == kDefaultCodePage) {
      // Windows-1252 is converted by satchel's own table, as the payload's names always were.
      std::string one, why;
      encoded = Utf8ToWindows1252(utf8.substr(from, at - from), &one, &why);
      *bytes += one;
    } else {
      if (!native) native.reset(new NativeCodePage(codePage));
      encoded = native->Encode(c, bytes);
    }
    if (!encoded) {
      *missing = c;
      return false;
    }
  }
  return true;
}

std::string EncodeInCodePageLossy(unsigned codePage, const std::string &utf8) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    const size_t from = at;
    char32_t c = 0;
    std::string bytes;
    if (!NextCharacter(utf8, &at, &c)) {
      // Only one byte is skipped, so E2 82 41 gives "__A": E2 fails at 41, 82 cannot lead, and 41
      // is then read normally.
      at = from + 1;
      out += '_';
      continue;
    }
    out += EncodeInCodePage(codePage, utf8.substr(from, at - from), &bytes, &c) ? bytes : "_";
  }
  return out;
}

std::string DecodeCodePage(unsigned codePage, const std::string &bytes) {
  if (codePage == kDefaultCodePage) return Windows1252ToUtf8(bytes);
  bool ascii = true;
  // Pure ASCII, the empty string included, is already valid UTF-8 and is returned unchanged.
  for (char b : bytes) ascii &= (unsigned char)b < 0x80;
  if (ascii) return bytes;
  NativeCodePage native(codePage);
  return native.Decode(bytes);
}
