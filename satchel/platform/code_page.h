// Texts in the Windows ANSI code page of the machines a package is for. The stub hands its
// texts, names and password to the A functions of Windows as they are stored, so satchel turns
// the UTF-8 it is given into that code page's bytes once, when packing, and back when reading.
#ifndef SATCHEL_CODE_PAGE_H
#define SATCHEL_CODE_PAGE_H

#include <string>
#include <vector>

#include "name_bytes.h"

// The code page of a package that names none: Western European Windows.
constexpr unsigned kDefaultCodePage = 1252;

// The ANSI code pages Windows uses for some language: 874 (Thai), 932 (Japanese), 936
// (Simplified Chinese), 949 (Korean), 950 (Traditional Chinese), 1250 to 1258.
const std::vector<unsigned> &PackageCodePages();
bool IsPackageCodePage(unsigned codePage);
// "874, 932, 936, 949, 950 and 1250 to 1258", for messages and the help.
std::string PackageCodePageList();

// The bytes of a UTF-8 text in codePage (one of PackageCodePages). Every character must have
// its own code there: Windows' best fit (an 'e' for an 'é' the code page lacks) is never taken,
// since a name or a password changed so is not the one the author gave. On failure *bytes is
// undefined and *missing is the first character without a code, or 0xFFFFFFFF when the text is
// not valid UTF-8.
bool EncodeInCodePage(unsigned codePage, const std::string &utf8, std::string *bytes,
                      char32_t *missing);

// The UTF-8 of bytes of codePage. A byte or sequence that means nothing there becomes U+FFFD.
std::string DecodeCodePage(unsigned codePage, const std::string &bytes);

// The bytes of a UTF-8 name as the stub makes them of a cabinet name flagged UTF-8 on a system
// of codePage: a character without a code there, or a malformed sequence, becomes '_'.
std::string EncodeInCodePageLossy(unsigned codePage, const std::string &utf8);

// Whether byte starts a two-byte character of codePage: LeadByteTestOf (name_bytes.h), the
// test the format's name rules take.
typedef LeadByteTest CodePageLeadByteTest;

// The platform's converter, one character at a time (code_page_posix.cpp: iconv;
// code_page_win32.cpp: WideCharToMultiByte and MultiByteToWideChar). Not for 1252, which
// windows_names.cpp converts the same way on every system.
class NativeCodePage {
 public:
  explicit NativeCodePage(unsigned codePage);
  ~NativeCodePage();
  NativeCodePage(const NativeCodePage &) = delete;
  NativeCodePage &operator=(const NativeCodePage &) = delete;
  // Appends the bytes of c to *out; false when the code page has none of its own.
  bool Encode(char32_t c, std::string *out);
  std::string Decode(const std::string &bytes);

 private:
  unsigned codePage_;
  void *handle_ = nullptr;  // the iconv descriptors on POSIX systems
};

#endif
