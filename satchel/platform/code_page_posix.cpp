// The code pages through iconv. glibc names Windows' tables CP874, CP932 (Microsoft's Shift JIS,
// with the NEC and IBM extensions Windows has), CP936, CP949, CP950 and CP1250 .. CP1258, and
// refuses a character without a code in them (EILSEQ) rather than fitting a near one in.
#include <errno.h>
#include <iconv.h>

#include <fmt/format.h>

#include "code_page.h"
#include "satchel_error.h"

namespace {
struct Descriptors {
  iconv_t encode, decode;
};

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

iconv_t Open(const std::string &to, const std::string &from, unsigned codePage) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == (iconv_t)-1)
    throw SatchelError(kExitIoError,
                       fmt::format("this system's iconv cannot convert code page {} (CP{}): "
                                   "install the C library's full set of converters",
                                   codePage, codePage));
  return cd;
}
}  // namespace

NativeCodePage::NativeCodePage(unsigned codePage) : codePage_(codePage) {
  const std::string name = fmt::format("CP{}", codePage);
  iconv_t encode = Open(name, "UTF-8", codePage);
  iconv_t decode;
  try {
    decode = Open("UTF-8", name, codePage);
  } catch (...) {
    iconv_close(encode);
    throw;
  }
  handle_ = new Descriptors{encode, decode};
}

NativeCodePage::~NativeCodePage() {
  Descriptors *d = static_cast<Descriptors *>(handle_);
  iconv_close(d->encode);
  iconv_close(d->decode);
  delete d;
}

bool NativeCodePage::Encode(char32_t c, std::string *out) {
  iconv_t cd = static_cast<Descriptors *>(handle_)->encode;
  std::string in;
  PutUtf8(c, &in);
  char buffer[16];
  char *inPointer = &in[0], *outPointer = buffer;
  size_t inLeft = in.size(), outLeft = sizeof buffer;
  size_t result = iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft);
  // glibc's CP1255 and CP1258 hold a letter back until they know no combining mark follows:
  // flush it. Then the state starts afresh for the next character (a failure leaves it
  // undefined).
  if (result != (size_t)-1 && iconv(cd, nullptr, nullptr, &outPointer, &outLeft) == (size_t)-1)
    result = (size_t)-1;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const std::string bytes(buffer, (size_t)(outPointer - buffer));
  if (result != 0 || inLeft != 0 || bytes.empty()) return false;
  // glibc fits some characters into a code of another (U+00A5 into 0x5C and U+301C into
  // 0x8160 of CP932), and composes a Vietnamese letter of two codes of CP1258. Windows' tables
  // with WC_NO_BEST_FIT_CHARS give neither, so a code is taken only when it is the character's
  // own one: one byte in a single-byte code page, and the same character when read back.
  if (bytes.size() > (LeadByteTestOf(codePage_) ? 2u : 1u)) return false;
  if (Decode(bytes) != in) return false;
  out->append(bytes);
  return true;
}

std::string NativeCodePage::Decode(const std::string &bytes) {
  iconv_t cd = static_cast<Descriptors *>(handle_)->decode;
  std::string out;
  std::string in = bytes;
  char *inPointer = &in[0];
  size_t inLeft = in.size();
  char buffer[256];
  while (inLeft > 0) {
    char *outPointer = buffer;
    size_t outLeft = sizeof buffer;
    size_t result = iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft);
    out.append(buffer, (size_t)(outPointer - buffer));
    if (result == (size_t)-1 && errno != E2BIG) {
      // A byte that starts no character of the code page (or a lead byte cut off at the end),
      // shown as Windows shows one it cannot convert.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      PutUtf8(0xFFFD, &out);
      inPointer++;
      inLeft--;
    }
  }
  // The letter CP1255 and CP1258 hold back, waiting for a combining mark.
  char *outPointer = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPointer, &outLeft);
  out.append(buffer, (size_t)(outPointer - buffer));
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return out;
}
