// A payload held in memory, written into a cabinet by the cabinet writer, and the inputs the
// cabinet tests make.
#ifndef SATCHEL_TESTS_CABINET_PAYLOAD_H
#define SATCHEL_TESTS_CABINET_PAYLOAD_H

#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "cabinet/cabinet_writer.h"
#include "package_format.h"

namespace cabtest {

using Bytes = std::vector<uint8_t>;

// The same seed gives the same bytes on each run. Such data hardly compresses, unlike that of
// Text.
inline Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (uint8_t &b : out) b = (uint8_t)rng();
  return out;
}

// Whole lines are added until n is reached, then the last is cut, so the size is exactly n. The
// changing line number keeps the text from being one repeated string.
inline Bytes Text(size_t n) {
  Bytes out;
  for (int line = 0; out.size() < n; line++) {
    std::string s = "line " + std::to_string(line) + " of a log that compresses well\n";
    out.insert(out.end(), s.begin(), s.end());
  }
  out.resize(n);
  return out;
}

class MemorySink : public CabinetSink {
 public:
  void Append(const uint8_t *data, size_t n) override { bytes.insert(bytes.end(), data, data + n); }
  // Overwrites bytes that were appended earlier and does not extend the cabinet. A range past the
  // end fails the test and returns before the copy.
  void Patch(uint64_t at, const uint8_t *data, size_t n) override {
    ASSERT_LE(at + n, bytes.size());
    memcpy(bytes.data() + at, data, n);
  }
  Bytes bytes;
};

// files[i] describes contents[i]. Add extends both together, and Write relies on the shared index
// to find a file's bytes.
struct Payload {
  std::vector<PayloadFile> files;
  std::vector<Bytes> contents;

  void Add(const std::string &name, Bytes content, uint16_t attributes = 0x20) {
    PayloadFile file;
    file.storedName = file.shownName = name;
    // The size has to be taken before content is moved away below.
    file.size = content.size();
    file.dosDate = (uint16_t)(((2021 - 1980) << 9) | (6 << 5) | 15);  // 2021-06-15
    // DOS time counts seconds in steps of two, so 30 is stored as 15 and the whole value is
    // 0x6DAF.
    file.dosTime = (uint16_t)((13 << 11) | (45 << 5) | (30 / 2));     // 13:45:30
    file.attributes = attributes;
    files.push_back(file);
    contents.push_back(std::move(content));
  }

  Bytes Write(const CabinetPlan &plan, Compression compression, unsigned threads = 1,
              unsigned lzxWindowBits = kLzxMaxWindowBits) const {
    CabinetOptions options;
    options.compression = compression;
    options.threads = threads;
    options.lzxWindowBits = lzxWindowBits;
    MemorySink sink;
    uint64_t size = WriteCabinet(
        plan, files, options,
        [&](size_t i, uint64_t offset, uint8_t *buffer, size_t n) {
          ASSERT_LE(offset + n, contents[i].size());
          memcpy(buffer, contents[i].data() + offset, n);
        },
        sink);
    EXPECT_EQ(size, sink.bytes.size());
    return sink.bytes;
  }

  // Meant for payloads that fit into one cabinet. A second plan fails the expectation, and only
  // the first is written.
  Bytes Write(Compression compression, unsigned threads = 1,
              unsigned lzxWindowBits = kLzxMaxWindowBits) const {
    std::vector<CabinetPlan> plans = PlanCabinets(files, compression, kCabMaxSize);
    EXPECT_EQ(plans.size(), 1u);
    return Write(plans.at(0), compression, threads, lzxWindowBits);
  }
};

// The cbData of every CFDATA block of the cabinet's first folder.
inline std::vector<uint32_t> BlockSizes(const Bytes &cab) {
  std::vector<uint32_t> sizes;
  // The folder entry is expected directly after the fixed header: the offset of its first data
  // block, then the block count.
  uint32_t at = GetU32(&cab[kCabHeaderSize]);
  uint32_t blocks = GetU16(&cab[kCabHeaderSize + 4]);
  for (uint32_t i = 0; i < blocks; i++) {
    sizes.push_back(GetU16(&cab[at + 4]));
    // cbData is the stored size, so header plus cbData leads to the next block. Nothing here
    // checks bounds; the cabinet must be complete.
    at += kCabDataHeaderSize + sizes.back();
  }
  return sizes;
}

}  // namespace cabtest

#endif
