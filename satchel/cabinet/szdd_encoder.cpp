#include "szdd_encoder.h"

#include <string.h>

#include <algorithm>

#include "package_format.h"

namespace {
constexpr uint32_t kWindow = 4096;              // the ring buffer of the decoder
constexpr uint32_t kFirstPosition = 4096 - 16;  // where the decoder writes the first byte
constexpr uint32_t kMinMatch = 3, kMaxMatch = 18;
constexpr uint8_t kFill = 0x20;  // what the ring buffer holds before it is written
constexpr uint32_t kHashBits = 13;
constexpr uint32_t kNoPosition = ~0u;
// How many earlier places with the same three bytes are tried: long enough for text, short
// enough that a file of one repeated byte does not cost a full window per byte.
constexpr uint32_t kMaxTries = 256;

uint32_t HashAt(const uint8_t *p) {
  return ((uint32_t)p[0] << 10 ^ (uint32_t)p[1] << 5 ^ p[2]) & ((1u << kHashBits) - 1);
}

class Encoder {
 public:
  Encoder(const uint8_t *data, size_t size)
      : data_(data),
        size_(size),
        head_(1u << kHashBits, kNoPosition),
        previous_(size, kNoPosition) {}

  // The longest match for the bytes at i: *distance back (1 .. 4096) and the length (0 when none
  // reaches kMinMatch). Bytes before the start of the data are the decoder's initial spaces.
  uint32_t LongestMatch(size_t i, uint32_t *distance) const {
    const uint32_t limit = (uint32_t)std::min<size_t>(kMaxMatch, size_ - i);
    if (limit < kMinMatch) return 0;
    uint32_t best = 0;
    auto consider = [&](uint32_t d) {
      uint32_t n = 0;
      while (n < limit && data_[i + n] == ByteBefore(i, d, n)) n++;
      if (n > best) best = n, *distance = d;
    };
    // Near the start the ring buffer still holds spaces; a run of spaces (or one that leads into
    // the data) can be copied from there. Reaching further than 18 back into the spaces gives
    // nothing more.
    if (i < kWindow)
      for (uint32_t d = (uint32_t)i + 1; d <= i + kMaxMatch && d <= kWindow && best < limit; d++)
        consider(d);
    if (size_ - i >= kMinMatch) {
      uint32_t tries = 0;
      for (uint32_t j = head_[HashAt(data_ + i)];
           j != kNoPosition && best < limit && tries < kMaxTries; j = previous_[j], tries++) {
        if (i - j > kWindow) break;
        consider((uint32_t)(i - j));
      }
    }
    return best >= kMinMatch ? best : 0;
  }

  void Insert(size_t i) {
    if (size_ - i < kMinMatch) return;
    uint32_t h = HashAt(data_ + i);
    previous_[i] = head_[h];
    head_[h] = (uint32_t)i;
  }

 private:
  // Byte n of a match that starts d bytes back from i, as the decoder sees it: the data, or a
  // space of the initial ring buffer, or a byte the match itself has just written.
  uint8_t ByteBefore(size_t i, uint32_t d, uint32_t n) const {
    return i + n >= d ? data_[i + n - d] : kFill;
  }

  const uint8_t *data_;
  size_t size_;
  std::vector<uint32_t> head_, previous_;
};

class GroupWriter {
 public:
  explicit GroupWriter(std::vector<uint8_t> &out) : out_(out) {}
  void Literal(uint8_t b) {
    Start();
    out_[flagAt_] |= (uint8_t)(1u << items_++);
    out_.push_back(b);
  }
  void Match(uint32_t position, uint32_t length) {
    Start();
    items_++;
    out_.push_back((uint8_t)position);
    out_.push_back((uint8_t)(((position >> 4) & 0xF0) | (length - kMinMatch)));
  }

 private:
  void Start() {
    if (items_ < 8 && flagAt_ != kNone) return;
    flagAt_ = out_.size();
    out_.push_back(0);
    items_ = 0;
  }
  static constexpr size_t kNone = ~(size_t)0;
  std::vector<uint8_t> &out_;
  size_t flagAt_ = kNone;
  unsigned items_ = 0;
};
}  // namespace

std::vector<uint8_t> SzddCompress(const uint8_t *data, size_t size, uint8_t missingChar) {
  std::vector<uint8_t> out(kSzddSignature, kSzddSignature + sizeof kSzddSignature);
  out.push_back('A');
  out.push_back(missingChar);
  uint8_t length[4];
  PutU32(length, (uint32_t)size);
  out.insert(out.end(), length, length + 4);

  Encoder encoder(data, size);
  GroupWriter writer(out);
  size_t i = 0;
  uint32_t distance = 0;
  uint32_t length0 = encoder.LongestMatch(0, &distance);
  while (i < size) {
    // One step of lazy matching: when the next byte starts a longer match, this byte goes as a
    // literal and the longer match is taken from there.
    uint32_t nextDistance = 0, next = 0;
    if (length0 > 0 && length0 < kMaxMatch && i + 1 < size) {
      encoder.Insert(i);
      next = encoder.LongestMatch(i + 1, &nextDistance);
      if (next > length0) {
        writer.Literal(data[i]);
        i++;
        length0 = next, distance = nextDistance;
        continue;
      }
    } else {
      encoder.Insert(i);
    }
    if (length0 == 0) {
      writer.Literal(data[i]);
      i++;
    } else {
      writer.Match((uint32_t)(kFirstPosition + i - distance) & (kWindow - 1), length0);
      for (size_t k = 1; k < length0; k++) encoder.Insert(i + k);
      i += length0;
    }
    length0 = i < size ? encoder.LongestMatch(i, &distance) : 0;
  }
  return out;
}

bool IsSzdd(const std::vector<uint8_t> &data) {
  return data.size() >= sizeof kSzddSignature &&
         memcmp(data.data(), kSzddSignature, sizeof kSzddSignature) == 0;
}
