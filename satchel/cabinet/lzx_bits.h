// The bit stream of LZX: bits go into 16-bit little-endian words, each word filled from its top
// bit, as libmspack's decoder reads them.
#ifndef SATCHEL_LZX_BITS_H
#define SATCHEL_LZX_BITS_H

#include <stdint.h>

#include <vector>

class LzxBits {
 public:
  explicit LzxBits(std::vector<uint8_t> &out) : out_(out) {}

  // Puts the low `count` (0..32) bits of value, the highest of them first.
  void Put(uint32_t value, unsigned count) {
    if (count == 0) return;
    pending_ = (pending_ << count) | (value & (uint32_t)((1ull << count) - 1));
    held_ += count;
    while (held_ >= 16) {
      held_ -= 16;
      uint16_t word = (uint16_t)(pending_ >> held_);
      out_.push_back((uint8_t)word);
      out_.push_back((uint8_t)(word >> 8));
    }
    pending_ &= (1ull << held_) - 1;
  }
  // Zero bits up to the next 16-bit boundary (none when on one).
  void Align() {
    if (held_) Put(0, 16 - held_);
  }
  unsigned held() const { return held_; }

 private:
  std::vector<uint8_t> &out_;
  uint64_t pending_ = 0;
  unsigned held_ = 0;  // bits in pending_ not yet written, always below 16 between calls
};

#endif
