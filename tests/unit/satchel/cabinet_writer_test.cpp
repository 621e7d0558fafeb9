// The cabinet writer, checked by reading its cabinets back with libmspack (which also verifies
// every block's checksum) and by the block layout that decides the size.
#include "cabinet/cabinet_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "cabinet_reader.h"
#include "package_format.h"

namespace {
using cabtest::Bytes;

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (uint8_t &b : out) b = (uint8_t)rng();
  return out;
}

Bytes Text(size_t n) {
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
  void Patch(uint64_t at, const uint8_t *data, size_t n) override {
    ASSERT_LE(at + n, bytes.size());
    memcpy(bytes.data() + at, data, n);
  }
  Bytes bytes;
};

struct Payload {
  std::vector<PayloadFile> files;
  std::vector<Bytes> contents;

  void Add(const std::string &name, Bytes content, uint16_t attributes = 0x20) {
    PayloadFile file;
    file.storedName = file.shownName = name;
    file.size = content.size();
    file.dosDate = (uint16_t)(((2021 - 1980) << 9) | (6 << 5) | 15);  // 2021-06-15
    file.dosTime = (uint16_t)((13 << 11) | (45 << 5) | (30 / 2));     // 13:45:30
    file.attributes = attributes;
    files.push_back(file);
    contents.push_back(std::move(content));
  }

  Bytes Write(const CabinetPlan &plan, Compression compression, unsigned threads = 1) const {
    CabinetOptions options;
    options.compression = compression;
    options.threads = threads;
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

  Bytes Write(Compression compression, unsigned threads = 1) const {
    std::vector<CabinetPlan> plans = PlanCabinets(files, compression, kCabMaxSize);
    EXPECT_EQ(plans.size(), 1u);
    return Write(plans.at(0), compression, threads);
  }
};

// The cbData of every CFDATA block of the cabinet's first folder.
std::vector<uint32_t> BlockSizes(const Bytes &cab) {
  std::vector<uint32_t> sizes;
  uint32_t at = GetU32(&cab[kCabHeaderSize]);
  uint32_t blocks = GetU16(&cab[kCabHeaderSize + 4]);
  for (uint32_t i = 0; i < blocks; i++) {
    sizes.push_back(GetU16(&cab[at + 4]));
    at += kCabDataHeaderSize + sizes.back();
  }
  return sizes;
}

class CabinetRoundTrip : public ::testing::TestWithParam<Compression> {};

TEST_P(CabinetRoundTrip, EveryFileComesBackWithItsBytesNameTimeAndAttributes) {
  Payload payload;
  payload.Add("empty.txt", {});
  payload.Add("one block.bin", Random(kCabBlockSize, 1));
  payload.Add("sub\\crosses blocks.bin", Random(100001, 2), 0x21);
  payload.Add("sub\\deeper\\log.txt", Text(300000));
  payload.Add("tail", Bytes{'x'});
  payload.Add("caf\xE9 \x80.txt", Text(5));

  Bytes cab = payload.Write(GetParam());
  cabtest::Read read = cabtest::ReadCabinet(cab);
  ASSERT_EQ(read.error, MSPACK_ERR_OK);
  ASSERT_EQ(read.entries.size(), payload.files.size());
  for (size_t i = 0; i < read.entries.size(); i++) {
    const cabtest::Entry &entry = read.entries[i];
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.name, payload.files[i].storedName);
    EXPECT_EQ(entry.bytes, payload.contents[i]);
    EXPECT_EQ(entry.attributes, payload.files[i].attributes);
    EXPECT_EQ(std::vector<int>(
                  {entry.year, entry.month, entry.day, entry.hour, entry.minute, entry.second}),
              std::vector<int>({2021, 6, 15, 13, 45, 30}));
  }
  // Header fields a reader of the set checks: version 1.3, no links to other cabinets.
  EXPECT_EQ(GetU16(&cab[24]), 0x0103);
  EXPECT_EQ(GetU16(&cab[30]), 0) << "flags: no reserve, no previous or next cabinet";
  EXPECT_EQ(GetU32(&cab[8]), cab.size());
}

TEST_P(CabinetRoundTrip, OutputDoesNotDependOnTheThreadCount) {
  Payload payload;
  payload.Add("a", Text(3 * 1024 * 1024 + 77));
  payload.Add("b", Random(2 * 1024 * 1024 + 5, 3));
  EXPECT_EQ(payload.Write(GetParam(), 1), payload.Write(GetParam(), 7));
}

TEST_P(CabinetRoundTrip, FilesInTwoFoldersKeepTheirFolder) {
  // The 65535-block limit of a folder cannot be reached in a test; a plan with two folders
  // shows that the writer starts the second folder afresh and files name their folder.
  Payload payload;
  payload.Add("first", Text(70000));
  payload.Add("second", Text(40000));
  payload.Add("third", Random(50000, 4));
  CabinetPlan plan = PlanCabinets(payload.files, GetParam(), kCabMaxSize).at(0);
  plan.folders = {FolderPlan{0, 1, 70000}, FolderPlan{1, 2, 90000}};
  plan.tableSize += kCabFolderEntrySize;
  Bytes cab = payload.Write(plan, GetParam());

  cabtest::Read read = cabtest::ReadCabinet(cab);
  ASSERT_EQ(read.error, MSPACK_ERR_OK);
  EXPECT_EQ(read.folders, 2);
  ASSERT_EQ(read.entries.size(), 3u);
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(read.entries[i].bytes, payload.contents[i]);
}

INSTANTIATE_TEST_SUITE_P(Compression, CabinetRoundTrip,
                         ::testing::Values(Compression::kMszip, Compression::kNone),
                         [](const auto &info) {
                           return info.param == Compression::kMszip ? "mszip" : "none";
                         });

TEST(Mszip, EachBlockReachesBackIntoThePreviousOne) {
  // A random 16 KiB run repeated: the first block holds it once and refers back to it for its
  // second half; every later block can start with a reference into the block before it only
  // if that block is its dictionary. (Deflate in zlib reaches at most 32506 bytes back, so
  // copies of a whole 32 KiB block would not show it.)
  Bytes run = Random(kCabBlockSize / 2, 5), data;
  for (int i = 0; i < 8; i++) data.insert(data.end(), run.begin(), run.end());
  Payload payload;
  payload.Add("repeat.bin", data);
  Bytes cab = payload.Write(Compression::kMszip);
  std::vector<uint32_t> sizes = BlockSizes(cab);
  ASSERT_EQ(sizes.size(), 4u);
  EXPECT_GT(sizes[0], kCabBlockSize / 2) << "the first copy of the run cannot shrink";
  for (size_t i = 1; i < 4; i++) EXPECT_LT(sizes[i], 1000u) << "block " << i;
  EXPECT_EQ(cabtest::ReadCabinet(cab).entries.at(0).bytes, data);
}

TEST(Mszip, IncompressibleDataStaysWithinThePlannedWorstSize) {
  Payload payload;
  payload.Add("noise.bin", Random(10 * kCabBlockSize + 123, 6));
  CabinetPlan plan = PlanCabinets(payload.files, Compression::kMszip, kCabMaxSize).at(0);
  Bytes cab = payload.Write(plan, Compression::kMszip);
  EXPECT_EQ(cab.size(), plan.worstSize) << "every block stored, none larger";
  for (uint32_t size : BlockSizes(cab)) EXPECT_LE(size, kMszipMaxBlock);
}

}  // namespace
