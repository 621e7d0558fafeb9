/*
 * Makes record values readable in two ways: escapers that go through their input byte by byte, and
 * lookups that name flag bits and modes. The escapers that take byte vectors escape everything
 * outside printable ASCII, while those that take strings let bytes from 0x80 up pass, which keeps
 * UTF-8 intact. The flag lookups share BitNames, and static_assert ties their tables to the
 * constants.
 */
#include "record_description.h"

#include <fmt/format.h>

#include <cstring>

#include "package_format.h"

std::string QuotedText(const std::vector<uint8_t> &bytes) {
  std::string out = "\"";
  for (uint8_t b : bytes) {
    switch (b) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b >= 0x20 && b < 0x7F)
          out += (char)b;
        else
          out += fmt::format("\\x{:02X}", b);
    }
  }
  return out + "\"";
}

std::string EscapedControls(const std::string &text) {
  std::string out;
  for (char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character; the cast prevents that.
    uint8_t b = (uint8_t)c;
    if (b < 0x20 || b == 0x7F)
      out += fmt::format("\\x{:02X}", b);
    else
      out += c;
  }
  return out;
}

std::string JsonString(const std::vector<uint8_t> &bytes) {
  std::string out = "\"";
  for (uint8_t b : bytes) {
    if (b == '"' || b == '\\')
      out += '\\', out += (char)b;
    else if (b >= 0x20 && b < 0x7F)
      out += (char)b;
    else
      out += fmt::format("\\u{:04x}", b);
  }
  return out + "\"";
}

std::string JsonUtf8(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    uint8_t b = (uint8_t)c;
    if (b == '"' || b == '\\')
      out += '\\', out += c;
    else if (b < 0x20 || b == 0x7F)
      out += fmt::format("\\u{:04x}", b);
    else
      out += c;
  }
  return out + "\"";
}

namespace {
// Expects eight entries, where null marks a bit without a name. OptionFlagNames(5) thus gives
// "keep-folders" and "bit 2".
std::vector<std::string> BitNames(uint8_t bits, const char *const names[8]) {
  std::vector<std::string> out;
  for (int i = 0; i < 8; i++)
    if (bits & (1u << i)) out.push_back(names[i] ? names[i] : fmt::format("bit {}", i));
  return out;
}
}  // namespace

std::vector<std::string> OptionFlagNames(uint8_t flags) {
  static const char *const kNames[8] = {"keep-folders", "no-welcome"};
  static_assert(kOptionKeepFolders == 1 && kOptionNoWelcome == 2, "names follow the bits");
  return BitNames(flags, kNames);
}

std::vector<std::string> HookNames(uint8_t mask) {
  static const char *const kNames[8] = {"start", "file", "end"};
  static_assert(kHookStart == 1 && kHookFile == 2 && kHookEnd == 4, "names follow the bits");
  return BitNames(mask, kNames);
}

const char *RunShowModeMeaning(uint8_t mode) {
  static const char *const kMeanings[] = {"shown", "minimised", "maximised",
                                          "as the package was started"};
  return mode < 4 ? kMeanings[mode] : "the package's own show command, forced";
}

const char *SideFileEncoding(const std::vector<uint8_t> &data) {
  // The size is tested first so that memcmp never reads past data shorter than the signature.
  bool szdd = data.size() >= sizeof kSzddSignature &&
              std::memcmp(data.data(), kSzddSignature, sizeof kSzddSignature) == 0;
  return szdd ? "SZDD" : "plain";
}

std::string JoinNames(const std::vector<std::string> &names) {
  std::string out;
  for (const std::string &name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}
