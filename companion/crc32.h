// The standard CRC-32 (as zip and zlib compute it), over a file read in pieces. The install list
// holds each file's CRC so that removal can tell a file the person changed from the one that was
// installed; it is no defence against someone who wants to fool it.
#ifndef SATCHEL_COMPANION_CRC32_H
#define SATCHEL_COMPANION_CRC32_H

#include <stddef.h>
#include <stdint.h>

// Continues crc (0 for the start) over n more bytes. The format library's Crc32 takes a whole
// text at once, which a file of a gigabyte is not.
uint32_t Crc32Update(uint32_t crc, const uint8_t *bytes, size_t n);

#endif
