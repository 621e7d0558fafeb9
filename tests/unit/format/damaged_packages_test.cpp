// The shared set of damaged and sound packages (tests/fixtures/damaged_packages.py) through the
// reader the stub runs, each over a buffer that ends on an inaccessible page.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "guarded_buffer.h"
#include "package_read.h"
#include "settings_block.h"

namespace {
// Takes each line of cases.txt as a file name, an expected outcome and a segment offset, reads
// that file whole and compares what ReadPackageBlockOfBuffer makes of it. A block that was read
// must also pass CheckBlock. The outcomes met are collected on the way, so that a list lacking one
// of the three kinds fails at the end.
std::vector<uint8_t> ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ReadPackageBlock, TheSharedDamagedPackages) {
  const std::string folder = SATCHEL_DAMAGED_DIR;
  std::ifstream list(folder + "/cases.txt");
  ASSERT_TRUE(list) << folder << "/cases.txt is not there";
  std::set<std::string> outcomes;
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string file, outcome;
    uint32_t segmentOffset = 0;
    ASSERT_TRUE(fields >> file >> outcome >> segmentOffset) << line;
    outcomes.insert(outcome);
    std::vector<uint8_t> bytes = ReadAll(folder + "/" + file);
    // ReadAll gives no bytes for a file it cannot open; stopping here keeps a missing file from
    // being taken for a damaged one.
    ASSERT_FALSE(bytes.empty()) << file;
    GuardedBuffer buffer(bytes);
    PackageBlock block;
    PackageReadStatus status = ReadPackageBlockOfBuffer(buffer.data(), buffer.size(), &block);
    // Any other word counts as damaged here; a misspelt one is caught by the set compared after
    // the loop.
    const PackageReadStatus expected = outcome == "ok"        ? kPackageOk
                                       : outcome == "no-data" ? kPackageNoData
                                                              : kPackageDamaged;
    EXPECT_EQ(expected, status) << file;
    if (status == kPackageOk) {
      EXPECT_EQ(segmentOffset, block.segmentOffset) << file;
      EXPECT_EQ(kBlockOk, CheckBlock(block.bytes, block.length)) << file;
      // After a successful read the caller owns the block's bytes.
      free(block.bytes);
    } else {
      EXPECT_EQ(nullptr, block.bytes) << file;
    }
  }
  EXPECT_EQ((std::set<std::string>{"damaged", "no-data", "ok"}), outcomes);
}
}  // namespace
