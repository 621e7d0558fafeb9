#include "mszip_block.h"

#include <string.h>

#include <new>

#include "cabinet_plan.h"

namespace {
// Level 6 searches hash chains of up to 128 steps. With the previous block as dictionary every
// chain is full from the first byte on, and the search costs half again as much as without one;
// 64 steps keep most of what the dictionary gains (on text and small files the output is about
// 2.5% smaller than without a dictionary, against 4% at 128) at the time level 6 takes without
// it. Fixed values, never taken from the machine, so that every run gives the same bytes.
constexpr int kGoodLength = 8, kMaxLazy = 16, kNiceLength = 128, kMaxChain = 64;

// A stored deflate block: BFINAL set, BTYPE 00, then LEN and its complement.
uint32_t StoredBlock(const uint8_t *data, uint32_t n, uint8_t *out) {
  out[0] = 0x01;
  out[1] = (uint8_t)n;
  out[2] = (uint8_t)(n >> 8);
  out[3] = (uint8_t)~n;
  out[4] = (uint8_t)(~n >> 8);
  memcpy(out + 5, data, n);
  return 5 + n;
}
}  // namespace

MszipCompressor::MszipCompressor() {
  // Negative window bits: raw deflate, no zlib header or Adler-32, as MSZIP wants.
  if (deflateInit2(&stream_, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::bad_alloc();
}

MszipCompressor::~MszipCompressor() { deflateEnd(&stream_); }

uint32_t MszipCompressor::Compress(const uint8_t *history, uint32_t historySize,
                                   const uint8_t *data, uint32_t n, uint8_t *out) {
  out[0] = 'C';
  out[1] = 'K';
  uint8_t *body = out + 2;
  const uint32_t room = kMszipMaxBlock - 2;
  deflateReset(&stream_);  // also restores the level's search parameters, so tune after it
  deflateTune(&stream_, kGoodLength, kMaxLazy, kNiceLength, kMaxChain);
  if (historySize > kCabBlockSize) {
    history += historySize - kCabBlockSize;
    historySize = kCabBlockSize;
  }
  if (historySize > 0) deflateSetDictionary(&stream_, history, historySize);
  stream_.next_in = const_cast<uint8_t *>(data);
  stream_.avail_in = n;
  // Room for a stored block only: deflate output that does not fit is no better than one.
  stream_.next_out = body;
  stream_.avail_out = room;
  int rc = deflate(&stream_, Z_FINISH);
  if (rc == Z_STREAM_END && stream_.total_out < 5 + n) return 2 + (uint32_t)stream_.total_out;
  return 2 + StoredBlock(data, n, body);
}
