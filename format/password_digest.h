// The password digest stored, as hexadecimal text, in the PasswordDigest record.
#ifndef SATCHEL_FORMAT_PASSWORD_DIGEST_H
#define SATCHEL_FORMAT_PASSWORD_DIGEST_H

#include <stdint.h>

// Shifts each byte within itself and XORs it with a constant (kFoldShift, kFoldXor).
uint32_t FoldDigest(uint32_t v);

// FoldDigest(Crc32(text)) over the bytes before the terminator.
uint32_t PasswordDigestOf(const char *text);

// The PasswordDigest text as a number, as strtoul with base 16 reads it: white space, a sign and
// 0x are accepted, reading stops at the first non-digit, too large a value gives 0xFFFFFFFF.
uint32_t ParseDigestText(const char *text);

#endif
