// The cabinet file table, read just far enough to add up the expanded sizes of its files.
#ifndef SATCHEL_FORMAT_CABINET_TABLE_H
#define SATCHEL_FORMAT_CABINET_TABLE_H

#include <stdint.h>

constexpr uint64_t kNoSize = ~(uint64_t)0;  // no sum: not a cabinet, or a table cut short

enum CabinetTableStatus {
  kCabinetOk = 0,
  kCabinetNotCabinet,  // does not begin with "MSCF" or is shorter than the header
  kCabinetTruncated,   // the file table reaches past the end of the buffer
};

// Sum of cbFile over the cFiles entries at coffFiles, in 64 bits (65535 files of up to 4 GiB
// each), never reading past size. *total is kNoSize unless the status is kCabinetOk.
CabinetTableStatus CabinetFilesTotal(const uint8_t *cab, uint32_t size, uint64_t *total);

#endif
