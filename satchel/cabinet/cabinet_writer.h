// Writes one planned cabinet: its header, folder and file entries, and the compressed blocks.
#ifndef SATCHEL_CABINET_WRITER_H
#define SATCHEL_CABINET_WRITER_H

#include <stdint.h>

#include <functional>
#include <vector>

#include "cabinet_plan.h"
#include "payload_file.h"

// Where a cabinet's bytes go. The header is known only at the end (it holds the size and where
// each folder's blocks begin), so it is written first as a placeholder and patched.
class CabinetSink {
 public:
  virtual ~CabinetSink() = default;
  // Adds n bytes after everything written so far.
  virtual void Append(const uint8_t *data, size_t n) = 0;
  // Rewrites n bytes at a position already written (counted from the cabinet's first byte).
  virtual void Patch(uint64_t position, const uint8_t *data, size_t n) = 0;
};

// Reads n bytes of payload file `index` at offset into buffer, or throws SatchelError.
using PayloadBytes = std::function<void(size_t index, uint64_t offset, uint8_t *buffer, size_t n)>;

struct CabinetOptions {
  Compression compression = Compression::kMszip;
  // Blocks are compressed on this many threads at once. The output does not depend on it: each
  // block is compressed on its own, from its own data and the 32 KiB before it.
  unsigned threads = 1;
  // The LZX window's power of two (15..21). LZX runs on one thread: each frame depends on all
  // the window before it.
  unsigned lzxWindowBits = kLzxMaxWindowBits;
  // Told after each run of blocks how many payload bytes it took.
  std::function<void(uint64_t bytes)> progress;
};

// The CFDATA checksum: the data's 32-bit little-endian words XORed together, the one to three
// bytes left over taken as one more word (the first of them in the highest byte), starting from
// seed. A block's checksum is this over cbData and cbUncomp, seeded with this over its data.
uint32_t CabinetChecksum(const uint8_t *data, size_t n, uint32_t seed);

// Writes the cabinet of plan and returns its size.
uint64_t WriteCabinet(const CabinetPlan &plan, const std::vector<PayloadFile> &files,
                      const CabinetOptions &options, const PayloadBytes &read, CabinetSink &sink);

#endif
