// Where the stub's PE image ends, read from the section table so that data appended after the
// image (the settings block and the segments) is found whatever the image holds.
#ifndef SATCHEL_FORMAT_PE_IMAGE_H
#define SATCHEL_FORMAT_PE_IMAGE_H

#include <stdint.h>

// A random-access byte source: reads up to n bytes at offset into buffer, returns the count read.
struct ByteSource {
  void *context;
  uint32_t (*readAt)(void *context, uint32_t offset, void *buffer, uint32_t n);
};

// A byte source over bytes in memory; memory must outlive the source.
struct MemoryBytes {
  const uint8_t *bytes;
  uint32_t size;
};
ByteSource MemorySource(MemoryBytes *memory);

// Offset just past the raw data of the sections: PointerToRawData of the first section plus the
// SizeOfRawData of all of them. No signature is verified. Returns 0 when there are no sections or
// the headers cannot be read, and 0xFFFFFFFF when the sum does not fit in 32 bits.
uint32_t PeImageEnd(const ByteSource *source);

// The same over a buffer in memory.
uint32_t PeImageEndOfBuffer(const uint8_t *bytes, uint32_t size);

#endif
