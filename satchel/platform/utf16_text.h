// UTF-16 texts, as Windows keeps resource names and version details, to and from the UTF-8 that
// satchel's options and reports use.
#ifndef SATCHEL_UTF16_TEXT_H
#define SATCHEL_UTF16_TEXT_H

#include <string>

// The UTF-16 of a UTF-8 text; false when the text is not valid UTF-8 (an overlong form, a
// surrogate, a cut sequence).
bool Utf8ToUtf16(const std::string &utf8, std::u16string *utf16);

// The UTF-8 of a UTF-16 text; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string &utf16);

#endif
