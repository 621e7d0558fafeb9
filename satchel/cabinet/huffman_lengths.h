// Length-limited Huffman codes for the encoders of this folder, in the canonical form that
// cabinet readers rebuild from the lengths alone: shorter codes first, and within one length in
// the order of the symbols, each code sent from its top bit.
#ifndef SATCHEL_HUFFMAN_LENGTHS_H
#define SATCHEL_HUFFMAN_LENGTHS_H

#include <stdint.h>

// The code lengths for the counts of n symbols, none over maxLength. Symbols counted 0 get 0.
// The code is always complete, as libmspack requires of every table: one counted symbol gets
// length 1 beside another of length 1 (the next symbol, or the one before the last), and
// nothing counted gives all zeros.
void HuffmanLengths(const uint32_t *counts, unsigned n, unsigned maxLength, uint8_t *lengths);

// The canonical codes of the lengths.
void CanonicalCodes(const uint8_t *lengths, unsigned n, uint16_t *codes);

#endif
