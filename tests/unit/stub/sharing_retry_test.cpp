// Opening, deciphering and deleting a segment file while another program holds it for a moment,
// as an antivirus scanner does on Windows right after the file is written. Wine enforces the
// share modes as Windows does; the pause between two tries is where the "scanner" (a handle of
// the test) lets go, so each case shows the retry at a known moment.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/primitives.h"
#include "base/run_state.h"
#include "base/sharing_retry.h"
#include "extract/extract.h"
#include "stub_test_support.h"

namespace {
HANDLE scanner = INVALID_HANDLE_VALUE;
int pausesSeen;
bool releaseAtPause;

void WINAPI ScannerPause(DWORD) {
  pausesSeen++;
  if (releaseAtPause && scanner != INVALID_HANDLE_VALUE) {
    CloseHandle(scanner);
    scanner = INVALID_HANDLE_VALUE;
  }
}

// The file held as a scanner holds it: for reading, sharing reading only (no writing, no delete).
void Hold(const std::string &path) {
  scanner = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, scanner) << path;
}

struct Operation {
  const char *name;
  std::function<bool(const std::string &)> run;   // true when it did its work
  std::function<bool(const std::string &)> done;  // the file shows that it did
  // Whether it still works when the scanner never lets go: the expansion only reads a segment,
  // so its last try opens it for reading, which the scanner's sharing allows.
  bool heldForGood;
};

const uint8_t kPassword[] = {'p'};

std::vector<Operation> Operations() {
  return {
      {"decipher",
       [](const std::string &p) { return TransformSegment(p.c_str(), kPassword, 1, 0) == 1; },
       [](const std::string &p) { return ReadFileBytes(p) != "segment bytes"; }, false},
      {"open",
       [](const std::string &p) {
         std::string copy = p;
         int32_t file = OpenSegment(&copy[0]);
         if (file == kNoFile) return false;
         char bytes[32] = "";
         uint32_t got = FileRead(file, bytes, sizeof bytes);
         FileClose(file);
         return std::string(bytes, got) == "segment bytes";
       },
       [](const std::string &p) { return ReadFileBytes(p) == "segment bytes"; }, true},
      {"delete", [](const std::string &p) { return DeleteSegment(p.c_str()); },
       [](const std::string &p) { return !PathExists(p.c_str(), 0); }, false},
  };
}

class SharingRetry : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    sharingPause = ScannerPause;
    pausesSeen = 0;
  }
  void TearDown() override {
    sharingPause = nullptr;
    if (scanner != INVALID_HANDLE_VALUE) CloseHandle(scanner);
    scanner = INVALID_HANDLE_VALUE;
  }
};

TEST_F(SharingRetry, ASegmentHeldForAMomentIsTriedAgain) {
  for (const Operation &op : Operations()) {
    std::string path = MakeScratchFolder(op.name) + "\\seg1.cab";
    WriteFileBytes(path, "segment bytes");
    Hold(path);
    releaseAtPause = true;
    pausesSeen = 0;
    EXPECT_TRUE(op.run(path)) << op.name;
    EXPECT_EQ(1, pausesSeen) << op.name << ": the first try met the scanner, the second not";
    EXPECT_TRUE(op.done(path)) << op.name;
  }
}

TEST_F(SharingRetry, ASegmentHeldForGoodGivesUpAfterItsRetries) {
  BoxCatcher boxes;  // the open's last try is FileOpen's, which names the file in a box
  for (const Operation &op : Operations()) {
    std::string path = MakeScratchFolder(op.name) + "\\seg1.cab";
    WriteFileBytes(path, "segment bytes");
    Hold(path);
    releaseAtPause = false;
    pausesSeen = 0;
    EXPECT_EQ(op.heldForGood, op.run(path)) << op.name;
    EXPECT_EQ(20, pausesSeen) << op.name;
    EXPECT_EQ("segment bytes", ReadFileBytes(path)) << op.name << ": the file is left as it was";
    CloseHandle(scanner);
    scanner = INVALID_HANDLE_VALUE;
  }
}

TEST_F(SharingRetry, OtherFailuresAreNotRetried) {
  BoxCatcher boxes;
  for (const Operation &op : Operations()) {
    std::string path = MakeScratchFolder(op.name) + "\\missing.cab";
    pausesSeen = 0;
    EXPECT_FALSE(op.run(path)) << op.name;
    EXPECT_EQ(0, pausesSeen) << op.name;
  }
}
}  // namespace
