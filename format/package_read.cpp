/*
 * Locates the settings block behind the PE image, copies it to the heap, unscrambles it in place
 * and hands it over only once CheckBlock accepts it.
 */
#include "package_read.h"

#include <stdlib.h>

#include "package_format.h"
#include "scramble.h"
#include "settings_block.h"

PackageReadStatus ReadPackageBlock(const ByteSource *source, uint32_t fileSize, PackageBlock *out) {
  out->bytes = 0;
  out->length = 0;
  out->segmentOffset = 0;
  uint32_t end = PeImageEnd(source);
  if (fileSize <= end) return kPackageNoData;
  if (fileSize - end < 4) return kPackageDamaged;
  uint8_t lengthBytes[4];
  if (source->readAt(source->context, end, lengthBytes, 4) != 4) return kPackageDamaged;
  uint32_t length = GetU32(lengthBytes);
  // The two size checks above keep this subtraction from wrapping: with fileSize 1000 and end 900,
  // length may be at most 96.
  if (length > fileSize - end - 4) return kPackageDamaged;
  // malloc(0) may return null, which would pass for a lack of memory, so a zero length asks for
  // one byte.
  uint8_t *block = (uint8_t *)malloc(length ? length : 1);
  if (!block) return kPackageNoMemory;
  if (source->readAt(source->context, end + 4, block, length) != length) {
    free(block);
    return kPackageDamaged;
  }
  UnscrambleBlock(block, length);
  if (CheckBlock(block, length) != kBlockOk) {
    free(block);
    return kPackageDamaged;
  }
  out->bytes = block;
  out->length = length;
  out->segmentOffset = end + 4 + length;
  return kPackageOk;
}

PackageReadStatus ReadPackageBlockOfBuffer(const uint8_t *bytes, uint32_t size, PackageBlock *out) {
  MemoryBytes memory = {bytes, size};
  ByteSource source = MemorySource(&memory);
  return ReadPackageBlock(&source, size, out);
}
