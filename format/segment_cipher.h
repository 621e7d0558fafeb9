// The segment cipher of password-protected packages. The stub deciphers, the builder enciphers.
#ifndef SATCHEL_FORMAT_SEGMENT_CIPHER_H
#define SATCHEL_FORMAT_SEGMENT_CIPHER_H

#include <stdint.h>

// A new key of n bytes: key[i] = password[i] XOR mask[i mod m]; free() it. Null when n is 0 or
// memory runs out.
uint8_t *MakeSegmentKey(const uint8_t *password, uint32_t n, const uint8_t *mask, uint32_t m);

// nibble swap of ((NOT b) XOR k), and its inverse NOT ((nibble swap of b) XOR k).
uint8_t EncipherByte(uint8_t b, uint8_t k);
uint8_t DecipherByte(uint8_t b, uint8_t k);

// Transforms length bytes in place; the first byte has file position `position`, so a file can be
// processed in pieces. Byte at position p uses key[p mod n].
void TransformBuffer(uint8_t *bytes, uint32_t length, const uint8_t *key, uint32_t n,
                     uint64_t position, int encipher);

#endif
