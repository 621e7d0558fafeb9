#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <windows.h>
#include <lzexpand.h>

#include <string>
#include <vector>

#include "base/primitives.h"
#include "base/run_state.h"
#include "extension/extension.h"
#include "extract/extract.h"
#include "finish/finish.h"
#include "stub_test_support.h"

namespace {
// LZ's own handles are the values 0x400 to 0x40F: LZInit and LZCopy take a file handle of such a
// value for one of them. Wine's LZ then reads the file anyway; Windows' does not. The seam: LZInit
// itself is replaced, for the test, by one that records the handles it is given, refuses one in
// LZ's range as Windows' refuses it, and otherwise does what LZInit does with data that is not
// compressed (the test's data is not): the file itself, from its start.
std::vector<uintptr_t> handedToLzInit;

bool InLzRange(uintptr_t handle) { return handle >= 0x400 && handle < 0x410; }

INT WINAPI RecordingLzInit(INT file) {
  handedToLzInit.push_back((uintptr_t)file);
  if (InLzRange((uintptr_t)file)) return LZERROR_BADINHANDLE;
  SetFilePointer((HANDLE)(INT_PTR)file, 0, 0, FILE_BEGIN);
  return file;
}

// A jump to `replacement` over the first five bytes of `target`, undone by Restore.
class Detour {
 public:
  Detour(void *target, void *replacement) : target_((uint8_t *)target) {
    memcpy(saved_, target_, sizeof saved_);
    uint8_t jump[5] = {0xE9};
    int32_t distance = (int32_t)((uint8_t *)replacement - (target_ + 5));
    memcpy(jump + 1, &distance, 4);
    Write(jump);
  }
  ~Detour() { Write(saved_); }

 private:
  void Write(const uint8_t *bytes) {
    DWORD old;
    VirtualProtect(target_, 5, PAGE_EXECUTE_READWRITE, &old);
    memcpy(target_, bytes, 5);
    VirtualProtect(target_, 5, old, &old);
    FlushInstructionCache(GetCurrentProcess(), target_, 5);
  }
  uint8_t *target_;
  uint8_t saved_[5];
};
}  // namespace

// Handles are handed out lowest free first: the test holds every value up to a level, so that
// the destination and the file ExpandSideFile stages the data in get the values after it, and
// moves the level across the range so that the staged file lands on each value in it.
TEST(ExpandSideFile, HandleInLzRangeIsNeverGivenToLzInit) {
  ResetRunState();
  std::string folder = MakeScratchFolder("lz-range");
  char *savedTemp = folderVariables.tempFolder;
  folderVariables.tempFolder = &folder[0];
  ASSERT_TRUE(MakeWorkingFolder()) << "the working folder the data are staged in, made first";
  HMODULE lz = LoadLibraryA("lz32.dll");
  ASSERT_NE(lz, (HMODULE)0);
  void *lzInit = (void *)GetProcAddress(lz, "LZInit");
  ASSERT_NE(lzInit, (void *)0);
  const std::string data = "plain data, which LZCopy copies as it is";
  bool landed = false;
  {
    Detour detour(lzInit, (void *)RecordingLzInit);
    for (uintptr_t level = 0x3E8; level <= 0x40C; level += 4) {
      std::vector<HANDLE> held;
      for (;;) {
        HANDLE event = CreateEventA(0, FALSE, FALSE, 0);
        ASSERT_NE(event, (HANDLE)0);
        held.push_back(event);
        if ((uintptr_t)event >= level) break;
      }
      // The next handle is the destination's, then the staged file's, beyond the level.
      HANDLE probe = CreateEventA(0, FALSE, FALSE, 0);
      landed = landed || InLzRange((uintptr_t)probe + 4);
      CloseHandle(probe);
      std::string destination = folder + "\\expanded" + std::to_string(level) + ".txt";
      handedToLzInit.clear();
      HANDLE file = CreateFileA(destination.c_str(), GENERIC_WRITE, 0, 0, CREATE_NEW, 0, 0);
      ASSERT_NE(INVALID_HANDLE_VALUE, file) << destination;
      int32_t size = ExpandSideFile(file, (const uint8_t *)data.data(), (uint32_t)data.size());
      CloseHandle(file);
      for (HANDLE event : held) CloseHandle(event);
      EXPECT_EQ((int32_t)data.size(), size) << "handles held up to 0x" << std::hex << level;
      EXPECT_EQ(data, ReadFileBytes(destination)) << "held up to 0x" << std::hex << level;
      for (uintptr_t handle : handedToLzInit)
        EXPECT_FALSE(InLzRange(handle)) << "LZInit got 0x" << std::hex << handle;
    }
  }
  EXPECT_TRUE(landed) << "no level put the staged file in LZ's range";
  FreeLibrary(lz);
  std::string working = runState.workingFolder;
  EXPECT_EQ(0, PathExists((working + "ST?*.tmp").c_str(), 0))
      << "each staged file went as it closed";
  ReleaseWorkingFolder();
  RemoveWorkingFolder(runState.workingFolder);
  folderVariables.tempFolder = savedTemp;
}
