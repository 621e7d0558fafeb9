// The free-space check walks a cabinet's file table straight from the segment file; any bytes
// must give a status, never a read past the end.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "cabinet_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  // A copy of exactly the input's size, so that ASan sees any byte read beyond it.
  uint8_t *cab = (uint8_t *)malloc(size ? size : 1);
  if (size) memcpy(cab, data, size);
  uint64_t total;
  CabinetTableStatus status = CabinetFilesTotal(cab, (uint32_t)size, &total);
  if (status != kCabinetOk && total != kNoSize) abort();
  free(cab);
  return 0;
}
