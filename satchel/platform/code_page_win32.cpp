// The code pages through Windows' own tables. WC_NO_BEST_FIT_CHARS makes WideCharToMultiByte
// refuse a character without a code of its own (it then uses the default character and says
// so) instead of fitting in a near one, so both builds refuse the same characters.
#include <windows.h>

#include "code_page.h"

NativeCodePage::NativeCodePage(unsigned codePage) : codePage_(codePage) {}

NativeCodePage::~NativeCodePage() {}

bool NativeCodePage::Encode(char32_t c, std::string *out) {
  wchar_t units[2];
  int n = 1;
  if (c < 0x10000) {
    units[0] = (wchar_t)c;
  } else {
    units[0] = (wchar_t)(0xD800 + ((c - 0x10000) >> 10));
    units[1] = (wchar_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
    n = 2;
  }
  char buffer[16];
  BOOL usedDefault = FALSE;
  int got = WideCharToMultiByte(codePage_, WC_NO_BEST_FIT_CHARS, units, n, buffer, sizeof buffer,
                                nullptr, &usedDefault);
  if (got <= 0 || usedDefault) return false;
  out->append(buffer, (size_t)got);
  return true;
}

namespace {
// The UTF-16 of bytes, or false when any of them is no character of codePage.
bool Widened(unsigned codePage, const char *bytes, int n, std::wstring *wide) {
  int m = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, n, nullptr, 0);
  if (m <= 0) return false;
  wide->resize((size_t)m);
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, n, &(*wide)[0], m);
  return true;
}
}  // namespace

std::string NativeCodePage::Decode(const std::string &bytes) {
  if (bytes.empty()) return {};
  std::wstring wide;
  if (!Widened(codePage_, bytes.data(), (int)bytes.size(), &wide)) {
    // Character by character, a byte that starts none (or a lead byte cut off) becoming U+FFFD,
    // as the iconv build reads it; Windows itself would give the code page's default character.
    wide.clear();
    CodePageLeadByteTest isLead = LeadByteTestOf(codePage_);
    for (size_t at = 0; at < bytes.size();) {
      size_t n = isLead && isLead((unsigned char)bytes[at]) && at + 1 < bytes.size() ? 2 : 1;
      std::wstring one;
      if (Widened(codePage_, bytes.data() + at, (int)n, &one)) {
        wide += one;
        at += n;
      } else {
        wide += L'\xFFFD';
        at++;
      }
    }
  }
  int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr,
                              nullptr);
  std::string out((size_t)m, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), &out[0], m, nullptr, nullptr);
  return out;
}
