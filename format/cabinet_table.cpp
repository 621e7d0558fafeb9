/*
 * Walks the variable-length entries of a cabinet's file table in a bounded buffer and adds up
 * their sizes, publishing the sum only after the last entry passes.
 */
#include "cabinet_table.h"

#include "package_format.h"

namespace {
constexpr uint32_t kHeaderMinimum = 36;  // CFHEADER up to and including its fixed fields
constexpr uint32_t kFileEntryFixed = 16;
}  // namespace

CabinetTableStatus CabinetFilesTotal(const uint8_t *cab, uint32_t size, uint64_t *total) {
  *total = kNoSize;
  if (size < kHeaderMinimum || cab[0] != 'M' || cab[1] != 'S' || cab[2] != 'C' || cab[3] != 'F')
    return kCabinetNotCabinet;
  uint32_t at = GetU32(cab + 16);
  uint32_t files = GetU16(cab + 28);
  uint64_t sum = 0;
  for (uint32_t i = 0; i < files; i++) {
    // Testing at first keeps size - at from wrapping; the extra byte is the least a name needs,
    // its terminator.
    if (at >= size || size - at < kFileEntryFixed + 1) return kCabinetTruncated;
    sum += GetU32(cab + at);
    uint32_t name = at + kFileEntryFixed;
    while (name < size && cab[name] != 0) name++;
    if (name >= size) return kCabinetTruncated;
    at = name + 1;
  }
  *total = sum;
  return kCabinetOk;
}
