// Names and texts as bytes of a Windows ANSI code page. In the double-byte code pages (932, 936,
// 949 and 950) a character's second byte may be 0x5C or 0x7C, a backslash or a bar on its own,
// as in 表 (95 5C in 932), 乗 (81 7C in 936) or 許 (B3 5C in 950): a name is walked character by
// character, never byte by byte, to find its separators and the characters Windows refuses.
// Every second byte in those code pages is 0x40 or more, so the control bytes, the space, the
// dot and : * ? " < > / are always characters of their own.
#ifndef SATCHEL_FORMAT_NAME_BYTES_H
#define SATCHEL_FORMAT_NAME_BYTES_H

#include <stdint.h>

// Tells whether a byte starts a double-byte character in the code page the name is read in.
// Null means a single-byte code page.
typedef int (*LeadByteTest)(uint8_t byte);

// The lead-byte ranges of 932 (81..9F, E0..FC) and of 936, 949 and 950 (81..FE), as Windows'
// tables of those code pages have them; null for every other code page.
LeadByteTest LeadByteTestOf(unsigned codePage);

// The bytes of the character that starts at text[0], of the left bytes there (left > 0): 2 for a
// lead byte with a byte after it, else 1.
uint32_t CharacterBytes(const char *text, uint32_t left, LeadByteTest isLeadByte);

// Where the backslash that ends the part starting at from lies (from .. length): the first
// 0x5C that is a character of its own, or length when the part is the last.
uint32_t PartEnd(const char *name, uint32_t length, uint32_t from, LeadByteTest isLeadByte);

// Where the last part of name begins: just after its last separating backslash, or 0.
uint32_t LastPartStart(const char *name, uint32_t length, LeadByteTest isLeadByte);

#endif
