// The settings-block scramble. The builder applies RollingXor and then FlipNibbles; the stub undoes
// them in the opposite order. Both transforms are their own inverse.
#ifndef SATCHEL_FORMAT_SCRAMBLE_H
#define SATCHEL_FORMAT_SCRAMBLE_H

#include <stdint.h>

// Every byte becomes its complement with the two nibbles exchanged (0x12 -> 0xDE).
void FlipNibbles(uint8_t *bytes, uint32_t length);

// XOR with a key that starts at kKeyFirst, grows by one per byte and wraps after kKeyLast.
void RollingXor(uint8_t *bytes, uint32_t length);

// The builder's order and the stub's order.
void ScrambleBlock(uint8_t *bytes, uint32_t length);
void UnscrambleBlock(uint8_t *bytes, uint32_t length);

#endif
