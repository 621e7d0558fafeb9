// Reading a package's settings block from its file, in the order the stub reads it: the image end
// from the section table, the settings length, the bounds checks against the file size, the
// unscramble and the block check. The stub and the fuzzer both run this one procedure.
#ifndef SATCHEL_FORMAT_PACKAGE_READ_H
#define SATCHEL_FORMAT_PACKAGE_READ_H

#include <stdint.h>

#include "pe_image.h"

enum PackageReadStatus {
  kPackageOk = 0,
  kPackageNoData,   // nothing follows the image
  kPackageDamaged,  // the length or the block is not what a package holds
  kPackageNoMemory,
};

struct PackageBlock {
  uint8_t *bytes;  // the unscrambled, checked block (malloc'd; free() it); null on failure
  uint32_t length;
  uint32_t segmentOffset;  // where segment 1 starts: image end + 4 + length
};

// Reads the block of the package of fileSize bytes that source reads. Every size and offset the
// file states is checked against fileSize before it is used.
PackageReadStatus ReadPackageBlock(const ByteSource *source, uint32_t fileSize, PackageBlock *out);

// The same over a whole package file in memory.
PackageReadStatus ReadPackageBlockOfBuffer(const uint8_t *bytes, uint32_t size, PackageBlock *out);

#endif
