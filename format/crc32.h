// The standard CRC-32 (reflected 0xEDB88320, initial all ones, final complement, as zip and zlib
// compute it): the password digest starts from it, and the install list holds each installed
// file's, so that removal can tell a file the person changed from the one that was installed (no
// defence against someone who wants to fool it).
#ifndef SATCHEL_FORMAT_CRC32_H
#define SATCHEL_FORMAT_CRC32_H

#include <stdint.h>

// Continues crc (0 for the start) over length more bytes, so that a file of a gigabyte is taken
// in pieces.
uint32_t Crc32Update(uint32_t crc, const void *bytes, uint32_t length);

// The CRC-32 of length bytes.
uint32_t Crc32(const void *bytes, uint32_t length);

#endif
