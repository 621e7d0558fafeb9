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

std::string NativeCodePage::Decode(const std::string &bytes) {
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(codePage_, 0, bytes.data(), (int)bytes.size(), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide((size_t)n, L'\0');
  MultiByteToWideChar(codePage_, 0, bytes.data(), (int)bytes.size(), &wide[0], n);
  int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out((size_t)m, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, &out[0], m, nullptr, nullptr);
  return out;
}
