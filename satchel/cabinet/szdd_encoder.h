// Microsoft's COMPRESS format (SZDD), written by our own LZSS encoder, so that side files travel
// small: the stub expands them with Windows' LZ routines (LZCopy), which read this format.
//
//   offset  size  field
//   0       8     signature "SZDD" 88 F0 27 33
//   8       1     mode 'A'
//   9       1     the last character of the file's name, which COMPRESS -r replaces by '_'
//   10      4     expanded length, unsigned 32-bit little-endian
//   14      ..    groups: a flag byte, then 8 items, flag bit 0 first: set = one literal byte,
//                 clear = a 2-byte match (position low 8 bits; position high 4 bits << 4 | length
//                 - 3) into a 4096-byte ring buffer that starts filled with spaces and is first
//                 written at 4096 - 16; a match copies 3 to 18 bytes, one at a time
#ifndef SATCHEL_SZDD_ENCODER_H
#define SATCHEL_SZDD_ENCODER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

constexpr size_t kSzddHeaderSize = 14;

// The SZDD file of data. missingChar is the byte COMPRESS records for the name's last character
// (0 when there is none to record). The same input always gives the same bytes.
std::vector<uint8_t> SzddCompress(const uint8_t *data, size_t size, uint8_t missingChar);

// Whether data begins with the SZDD signature.
bool IsSzdd(const std::vector<uint8_t> &data);

#endif
