#include "windows_names.h"

#include <fmt/format.h>

#include <stdint.h>

#include "code_page.h"
#include "name_bytes.h"
#include "platform.h"
#include "utf16_text.h"

namespace {
// Unicode characters of Windows-1252 bytes 0x80..0x9F; 0 where the code page defines none. The
// bytes 0xA0..0xFF are U+00A0..U+00FF, the bytes below 0x80 are ASCII.
const uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88..8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98..9F
};

int AnsiByteOf(uint32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return (int)code;
  // The table is searched from character to byte: U+201A is entry 2 and gives 0x82. -1 means that
  // the code page has no such character.
  for (int i = 0; i < 32; i++)
    if (kHighControls[i] != 0 && kHighControls[i] == code) return 0x80 + i;
  return -1;
}

// Decodes one UTF-8 sequence at text[at]; false for a malformed, overlong or surrogate one.
bool NextCodePoint(const std::string &text, size_t *at, uint32_t *code) {
  const uint8_t lead = (uint8_t)text[*at];
  int extra = lead < 0x80             ? 0
              : (lead & 0xE0) == 0xC0 ? 1
              : (lead & 0xF0) == 0xE0 ? 2
              : (lead & 0xF8) == 0xF0 ? 3
                                      : -1;
  // A sequence cut off by the end of the text is refused before any byte past it is read.
  if (extra < 0 || text.size() - *at < (size_t)extra + 1) return false;
  uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; i++) {
    uint8_t b = (uint8_t)text[*at + i];
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  static const uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  // Catches overlong forms: C1 81 decodes to 0x41, below the 0x80 that one extra byte must reach.
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *at += extra + 1;
  *code = c;
  return true;
}

bool IsDeviceName(std::string base) {
  // Windows takes the part before the first dot, with trailing spaces dropped, as a device name
  // in any folder: "nul.txt" and "COM1 .log" open the device, not a file.
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char &c : base)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  static const char *const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char *name : kNames)
    if (base == name) return true;
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0))
    return false;
  // Digits, and the superscripts one, two and three, which Windows counts as digits here.
  const std::string digit = base.substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}
}  // namespace

bool Utf8ToWindows1252(const std::string &utf8, std::string *ansi, std::string *why) {
  ansi->clear();
  for (size_t at = 0; at < utf8.size();) {
    uint32_t code = 0;
    // On failure at still points to the lead byte of the bad sequence, so the message gives its
    // offset, counted from 0.
    if (!NextCodePoint(utf8, &at, &code)) {
      *why = fmt::format("byte {} is not valid UTF-8", at);
      return false;
    }
    int b = AnsiByteOf(code);
    if (b < 0) {
      *why = fmt::format("U+{:04X} has no Windows-1252 (ANSI) code", code);
      return false;
    }
    ansi->push_back((char)b);
  }
  return true;
}

std::string Windows1252ToUtf8(const std::string &ansi) {
  std::string out;
  for (char c : ansi) {
    uint8_t b = (uint8_t)c;
    // A byte the code page leaves undefined keeps its value: 0x81 becomes U+0081, for which
    // AnsiByteOf has no byte. No value exceeds U+2122, so three UTF-8 bytes are enough below.
    uint32_t code = b >= 0x80 && b < 0xA0 && kHighControls[b - 0x80] ? kHighControls[b - 0x80] : b;
    if (code < 0x80) {
      out += (char)code;
    } else if (code < 0x800) {
      out += (char)(0xC0 | code >> 6);
      out += (char)(0x80 | (code & 0x3F));
    } else {
      out += (char)(0xE0 | code >> 12);
      out += (char)(0x80 | ((code >> 6) & 0x3F));
      out += (char)(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToWindows1252Lossy(const std::string &utf8) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    uint32_t code = 0;
    if (!NextCodePoint(utf8, &at, &code)) {
      // Only one byte is skipped, so that a valid sequence right after it is still found: E2 82 41
      // becomes two underscores and an A.
      at++;
      out += '_';
      continue;
    }
    int b = AnsiByteOf(code);
    out += b < 0 ? '_' : (char)b;
  }
  return out;
}

// Checks one part of a path, so separators are refused too. An empty result means no problem;
// otherwise it is a phrase for a message. The device test compares superscript digits as single
// bytes, as they are in Windows-1252.
std::string WindowsNameProblem(const std::string &part) {
  if (part.empty()) return "an empty name";
  for (char c : part) {
    uint8_t b = (uint8_t)c;
    if (b < 0x20 || b == 0x7F) return fmt::format("the control character 0x{:02X}", b);
    if (std::string("<>:\"/\\|?*").find(c) != std::string::npos)
      return fmt::format("the character '{}', which Windows does not allow in names", c);
  }
  if (part.back() == '.' || part.back() == ' ')
    return "a trailing dot or space, which Windows drops";
  // Without a dot, find gives npos and the whole part is tested.
  if (IsDeviceName(part.substr(0, part.find('.'))))
    return "a device name (CON, PRN, AUX, NUL, COM1, LPT1 ...), which Windows opens as a device";
  return "";
}

std::vector<std::string> StoredNameParts(const std::string &stored, unsigned codePage) {
  const LeadByteTest isLeadByte = LeadByteTestOf(codePage);
  const uint32_t length = (uint32_t)stored.size();
  std::vector<std::string> parts;
  for (uint32_t start = 0;;) {
    uint32_t end = PartEnd(stored.data(), length, start, isLeadByte);
    parts.push_back(stored.substr(start, end - start));
    if (end == length) return parts;
    start = end + 1;
  }
}

std::string StoredFilePart(const std::string &stored, unsigned codePage) {
  return stored.substr(
      LastPartStart(stored.data(), (uint32_t)stored.size(), LeadByteTestOf(codePage)));
}

std::string StoredFolderPart(const std::string &stored, unsigned codePage) {
  uint32_t start = LastPartStart(stored.data(), (uint32_t)stored.size(), LeadByteTestOf(codePage));
  return start == 0 ? "" : stored.substr(0, start - 1);
}

std::string FoldedCase(const std::string &bytes, unsigned codePage) {
  return FoldedUtf8(DecodeCodePage(codePage, bytes));
}

std::string FoldedUtf8(const std::string &utf8) {
  std::u16string utf16;
  Utf8ToUtf16(utf8, &utf16);
  return Utf16ToUtf8(FileSystemUpperCase(utf16));
}
