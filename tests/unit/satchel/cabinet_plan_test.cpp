// How files are spread over cabinets: the segment size bounds each cabinet at its worst, a file
// never spans two, and the format's hard limits give clear errors.
#include "cabinet/cabinet_plan.h"

#include <gtest/gtest.h>

#include "platform/satchel_error.h"

namespace {
std::vector<PayloadFile> Files(const std::vector<uint64_t> &sizes) {
  std::vector<PayloadFile> files;
  for (size_t i = 0; i < sizes.size(); i++) {
    PayloadFile file;
    file.storedName = file.shownName = "f" + std::to_string(i);
    file.size = sizes[i];
    files.push_back(file);
  }
  return files;
}

std::vector<size_t> FileCounts(const std::vector<CabinetPlan> &plans) {
  std::vector<size_t> counts;
  for (const CabinetPlan &plan : plans) counts.push_back(plan.fileCount);
  return counts;
}

TEST(PlanCabinets, SegmentSizeBoundsEveryCabinetThatHoldsMoreThanOneFile) {
  const uint64_t kib = 1024;
  // 100 KiB segments: 40 + 40 KiB fit, the third 40 KiB does not; 300 KiB goes alone; the
  // empty file joins the next cabinet.
  std::vector<PayloadFile> files = Files({40 * kib, 40 * kib, 40 * kib, 300 * kib, 0, 10});
  for (Compression c : {Compression::kMszip, Compression::kNone}) {
    std::vector<CabinetPlan> plans = PlanCabinets(files, c, 100 * kib);
    EXPECT_EQ(FileCounts(plans), (std::vector<size_t>{2, 1, 1, 2}));
    size_t next = 0;
    for (const CabinetPlan &plan : plans) {
      EXPECT_EQ(plan.firstFile, next);
      next += plan.fileCount;
      if (plan.fileCount > 1) {
        EXPECT_LE(plan.worstSize, 100 * kib);
      }
    }
  }
}

TEST(PlanCabinets, WorstSizeCountsTheTableAndEveryBlockHeader) {
  std::vector<PayloadFile> files = Files({kCabBlockSize + 1, 0});
  CabinetPlan none = PlanCabinets(files, Compression::kNone, kCabMaxSize).at(0);
  uint64_t table = kCabHeaderSize + kCabFolderEntrySize + 2 * (kCabFileEntryFixed + 2 + 1);
  EXPECT_EQ(none.tableSize, table);
  EXPECT_EQ(none.worstSize, table + 2 * kCabDataHeaderSize + kCabBlockSize + 1);
  CabinetPlan mszip = PlanCabinets(files, Compression::kMszip, kCabMaxSize).at(0);
  EXPECT_EQ(mszip.worstSize, table + 2 * (kCabDataHeaderSize + 7) + kCabBlockSize + 1);
}

TEST(PlanCabinets, ACabinetHoldsAtMost65535Files) {
  std::vector<PayloadFile> files = Files(std::vector<uint64_t>(70000, 1));
  std::vector<CabinetPlan> plans = PlanCabinets(files, Compression::kMszip, kCabMaxSize);
  EXPECT_EQ(FileCounts(plans), (std::vector<size_t>{65535, 70000 - 65535}));
}

TEST(PlanCabinets, OneFileNeverSpansTwoCabinetsAndTheLimitsAreNamed) {
  // Two files of 1.5 GiB cannot share a 2 GiB cabinet: each gets its own.
  std::vector<PayloadFile> two = Files({3ull << 29, 3ull << 29});
  EXPECT_EQ(FileCounts(PlanCabinets(two, Compression::kMszip, kCabMaxSize)),
            (std::vector<size_t>{1, 1}));

  auto message = [](uint64_t size, Compression c) {
    try {
      PlanCabinets(Files({size}), c, kCabMaxSize);
    } catch (const SatchelError &e) {
      EXPECT_EQ(e.code(), kExitBadInput);
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  EXPECT_NE(
      message(kCabMaxFolderBytes + 1, Compression::kNone).find("at most 2147450880 (0x7FFF8000)"),
      std::string::npos);
  // At the folder limit the block headers alone push the cabinet past 2 GiB.
  EXPECT_NE(
      message(kCabMaxFolderBytes, Compression::kNone).find("at most 2147483647 bytes (2 GiB)"),
      std::string::npos);
  EXPECT_EQ(message(kCabMaxSize - 2 * 1024 * 1024, Compression::kMszip), "accepted");
}
}  // namespace
