#include "package_read.h"

#include <stdlib.h>
#include <string.h>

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
  if (length > fileSize - end - 4) return kPackageDamaged;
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

namespace {
struct Memory {
  const uint8_t *bytes;
  uint32_t size;
};

uint32_t ReadMemory(void *context, uint32_t offset, void *out, uint32_t n) {
  const Memory *m = (const Memory *)context;
  if (offset >= m->size) return 0;
  if (n > m->size - offset) n = m->size - offset;
  memcpy(out, m->bytes + offset, n);
  return n;
}
}  // namespace

PackageReadStatus ReadPackageBlockOfBuffer(const uint8_t *bytes, uint32_t size, PackageBlock *out) {
  Memory memory = {bytes, size};
  ByteSource source = {&memory, ReadMemory};
  return ReadPackageBlock(&source, size, out);
}
