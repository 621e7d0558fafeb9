// Record texts: n bytes of the block copied into a new text with a terminator.
#ifndef SATCHEL_FORMAT_TEXT_COPY_H
#define SATCHEL_FORMAT_TEXT_COPY_H

#include <stdint.h>

// A new malloc'd text of n bytes plus a terminator (free() it); null when memory runs out. Data
// that hold a zero byte give a text that ends there.
char *CopyText(const void *bytes, uint32_t n);

#endif
