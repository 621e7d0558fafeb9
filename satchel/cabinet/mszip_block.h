// MSZIP, the deflate flavour of cabinets: each block of at most 32768 bytes is "CK" followed by a
// complete raw deflate stream, which may refer back into the previous 32 KiB of the folder's
// data. Cabinet readers keep that window from block to block, so handing the previous block to
// deflate as its dictionary makes every block but a folder's first smaller.
#ifndef SATCHEL_MSZIP_BLOCK_H
#define SATCHEL_MSZIP_BLOCK_H

#include <stdint.h>

#include <zlib.h>

class MszipCompressor {
 public:
  MszipCompressor();
  ~MszipCompressor();
  MszipCompressor(const MszipCompressor &) = delete;
  MszipCompressor &operator=(const MszipCompressor &) = delete;

  // Compresses n (1..32768) bytes at data into out, which has room for kMszipMaxBlock bytes, and
  // returns the count written. history is the folder's data just before this block (at most
  // 32768 bytes are used; none for a folder's first block). A block that deflate does not shrink
  // below a stored block is written stored.
  uint32_t Compress(const uint8_t *history, uint32_t historySize, const uint8_t *data, uint32_t n,
                    uint8_t *out);

 private:
  z_stream stream_{};
};

#endif
