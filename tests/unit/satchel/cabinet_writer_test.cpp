// The cabinet writer, checked by reading its cabinets back with libmspack (which also verifies
// every block's checksum) and by the block layout that decides the size.
#include "cabinet/cabinet_writer.h"

#include <gtest/gtest.h>

#include "cabinet_payload.h"
#include "cabinet_reader.h"
#include "package_format.h"

namespace {
using cabtest::BlockSizes;
using cabtest::Bytes;
using cabtest::Payload;
using cabtest::Random;
using cabtest::Text;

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
                         ::testing::Values(Compression::kMszip, Compression::kNone,
                                           Compression::kLzx),
                         [](const auto &info) {
                           return info.param == Compression::kMszip ? "mszip"
                                  : info.param == Compression::kLzx ? "lzx"
                                                                    : "none";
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
