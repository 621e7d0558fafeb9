// Arbitrary bytes as a package file, through the procedure the stub reads its package with (image
// end, settings length, bounds checks, unscramble, block check), then the record walk of its
// settings parser: header, segment table, records, texts and the password digest text. Under
// AddressSanitizer a read past the input is a crash.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "package_format.h"
#include "package_read.h"
#include "password_digest.h"
#include "settings_block.h"
#include "text_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  PackageBlock block;
  PackageReadStatus status = ReadPackageBlockOfBuffer(data, (uint32_t)size, &block);
  if ((status == kPackageOk) != (block.bytes != 0)) abort();
  if (status != kPackageOk) return 0;
  if (block.segmentOffset > size || block.segmentOffset < block.length + 4) abort();

  BlockHeader header;
  if (ReadBlockHeader(block.bytes, block.length, &header) != kBlockOk) abort();  // checked whole
  uint64_t total = 0;
  for (uint32_t i = 0; i < header.segmentCount; i++) total += SegmentSizeAt(&header, i);
  uint32_t offset = header.recordsOffset;
  SettingsRecord record;
  int got;
  while ((got = NextRecord(block.bytes, block.length, &offset, &record)) > 0) {
    (void)RecordNameOf(record.tag);
    if (RecordKindOf(record.tag) != kKindText) continue;
    char *text = CopyText(record.data, record.length);
    if (record.tag == kTagPasswordDigest) (void)ParseDigestText(text);
    free(text);
  }
  if (got < 0) abort();  // the block check passed, so every record lies inside the block
  (void)total;
  free(block.bytes);
  return 0;
}
