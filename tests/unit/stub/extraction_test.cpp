// The extraction engine's procedures that decide where files go and what is removed again.
#include <gtest/gtest.h>

#include <string>

#include "base/primitives.h"
#include "base/run_state.h"
#include "extract/extract.h"
#include "finish/finish.h"
#include "package_format.h"
#include "segment_cipher.h"
#include "stub_test_support.h"

namespace {
// Gives back only the part of the target path after the folder, or a marker text when
// TargetPathFor returns null. The folder must end in a backslash, since its length is cut off the
// front. Record and option are set or cleared together here. The text "1" is static because
// packageSettings still points at it after the return.
std::string Target(const std::string &folder, const char *name, bool keep) {
  ResetRunState();
  static char keepText[] = "1";
  packageSettings.keepFolders = keep ? keepText : nullptr;
  packageSettings.optionFlags = keep ? kOptionKeepFolders : 0;
  char out[kPathSize];
  bool tooLong = false;
  const char *path = TargetPathFor(out, folder.c_str(), name, &tooLong);
  if (!path) return tooLong ? "<too long>" : "<none>";
  EXPECT_EQ(0, strncmp(path, folder.c_str(), folder.size())) << name;
  return path + folder.size();
}

// Parent steps are dropped, not resolved: a/../../x.txt keeps its "a" and becomes a\x.txt. Forward
// slashes turn into backslashes, doubled separators into one, and a drive or the leading
// backslashes of a server name go. A device name such as con gets an underscore in front, and a
// colon inside a name becomes one. A name with nothing left, such as "..", yields null with
// tooLong still false.
TEST(TargetPathFor, CabinetNamesStayInsideTheTargetFolder) {
  std::string folder = MakeScratchFolder("target") + "\\";
  struct Case {
    const char *name, *kept, *flat;
  } cases[] = {
      {"a.txt", "a.txt", "a.txt"},
      {"sub\\dir\\a.txt", "sub\\dir\\a.txt", "a.txt"},
      {"sub\\\\b.txt", "sub\\b.txt", "b.txt"},
      {"..\\..\\evil.dll", "evil.dll", "evil.dll"},
      {"a/../../x.txt", "a\\x.txt", "x.txt"},
      {"C:\\Windows\\x.dll", "Windows\\x.dll", "x.dll"},
      {"\\\\server\\share\\y", "server\\share\\y", "y"},
      {"con", "_con", "_con"},
      {"x:stream", "x_stream", "x_stream"},
      {"..", "<none>", "<none>"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.kept, Target(folder, c.name, true)) << c.name;
    EXPECT_EQ(c.flat, Target(folder, c.name, false)) << c.name;
  }
  // With folders kept, the folders are made on the way.
  EXPECT_EQ(1, PathExists((folder + "sub\\dir").c_str(), kAttributeFolder));
  // The server and share parts of a network name end up as plain folders below the target.
  EXPECT_EQ(1, PathExists((folder + "server\\share").c_str(), kAttributeFolder));
}

// kOptionKeepFolders is not set here, so sub\a.txt loses its folder although the record asks to
// keep it.
TEST(TargetPathFor, KeepFoldersNeedsBothTheRecordAndTheOption) {
  std::string folder = MakeScratchFolder("option") + "\\";
  ResetRunState();
  static char keepText[] = "1";
  packageSettings.keepFolders = keepText;  // the record alone
  char out[kPathSize];
  bool tooLong;
  ASSERT_TRUE(TargetPathFor(out, folder.c_str(), "sub\\a.txt", &tooLong));
  EXPECT_EQ(folder + "a.txt", out);
}

// The two names alone come to 280 characters, and a path buffer holds 259 plus the terminator. The
// refusal has to come back as null with tooLong set, which Target tells apart from a name that
// leaves nothing.
TEST(TargetPathFor, APathThatWouldNotFitIsRefused) {
  std::string folder = MakeScratchFolder("long") + "\\" + std::string(200, 'f') + "\\";
  EXPECT_EQ("<too long>", Target(folder, std::string(80, 'n').c_str(), false));
}

// The marker is in the folder's own name, which is what permits the removal. The tree is two
// levels deep, so the removal has to empty the inner folders before the outer ones.
TEST(RemoveWorkingFolder, RemovesEverythingInsideAMarkedFolder) {
  ResetRunState();
  std::string folder = MakeScratchFolder("x" WORKING_FOLDER_MARKER "1~tmp") + "\\";
  CreateDirectoryA((folder + "sub").c_str(), 0);
  CreateDirectoryA((folder + "sub\\deeper").c_str(), 0);
  // Only the entries "." and ".." may be skipped while listing; a check of the first character
  // alone would leave this folder behind and the outer one could not be removed.
  CreateDirectoryA((folder + ".config").c_str(), 0);
  WriteFileBytes(folder + "sub\\deeper\\a.txt", "a");
  WriteFileBytes(folder + ".config\\settings", "s");
  WriteFileBytes(folder + "readonly.txt", "r");
  // DeleteFileA refuses a read-only file, so the attribute has to be cleared before the file can
  // go.
  SetFileAttributesA((folder + "readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  RemoveWorkingFolder(folder.c_str());
  EXPECT_EQ(0, PathExists(folder.substr(0, folder.size() - 1).c_str(), 0))
      << "a read-only file and a folder named with a leading dot go too";
}

// This guards a folder the user picked: without the marker the call must delete nothing. ST~1A~tmp
// passes, while ST-1~tmp, with a hyphen in place of the first tilde, does not.
TEST(RemoveWorkingFolder, LeavesAFolderWithoutTheMarkerAlone) {
  ResetRunState();
  std::string folder = MakeScratchFolder("chosen-by-the-user") + "\\";
  WriteFileBytes(folder + "keep.txt", "k");
  RemoveWorkingFolder(folder.c_str());
  EXPECT_EQ("k", ReadFileBytes(folder + "keep.txt"));
  EXPECT_FALSE(HasWorkingFolderMarker("C:\\Temp\\ST-1~tmp\\"));
  EXPECT_FALSE(HasWorkingFolderMarker("C:\\Temp\\st~1~tmp\\")) << "the marker's case matters";
  EXPECT_TRUE(HasWorkingFolderMarker("C:\\Temp\\ST~1A~tmp\\"));
}

// The last argument is 1 to encipher and 0 to decipher. The file is rewritten in place and keeps
// its size, so nothing in its length tells whether the password was right.
TEST(TransformSegment, EnciphersAndDeciphersInPlace) {
  std::string path = MakeScratchFolder("cipher") + "\\seg1.cab";
  std::string plain = "MSCF and then some cabinet bytes";
  WriteFileBytes(path, plain);
  const uint8_t password[] = {'P', 'w'};
  ASSERT_EQ(1, TransformSegment(path.c_str(), password, 2, 1));
  std::string stored = ReadFileBytes(path);
  ASSERT_EQ(plain.size(), stored.size());
  EXPECT_NE(plain, stored);
  const uint8_t other[] = {'p', 'w'};
  ASSERT_EQ(1, TransformSegment(path.c_str(), other, 2, 0));
  EXPECT_NE(plain, ReadFileBytes(path)) << "another password (case differs) gives other bytes";
  // Enciphering with the wrong password undoes the deciphering with it, which brings back the
  // stored bytes; the right password then restores the plain text. The two directions must
  // therefore cancel out in either order.
  ASSERT_EQ(1, TransformSegment(path.c_str(), other, 2, 1));
  ASSERT_EQ(1, TransformSegment(path.c_str(), password, 2, 0));
  EXPECT_EQ(plain, ReadFileBytes(path));
}

TEST(TransformSegment, ASegmentLargerThanOneMappedWindowKeepsItsKeyPositions) {
  // Mapped 64 MiB at a time: the bytes after the first window continue the key where it was.
  std::string path = MakeScratchFolder("cipher-large") + "\\seg1.cab";
  // 64 MiB leaves a remainder of 4 when divided by 7, so the first byte of the second window needs
  // key position 4. Starting the key again at 0 there would spoil the last 4099 bytes.
  const uint32_t size = (64u << 20) + 4099;
  std::string plain(size, '\0');
  // The product alone repeats every 256 bytes; the shifted term moves the pattern on by one every
  // 64 KiB. Byte 0 is 0 and byte 65536 is 1, so blocks that change places are noticed.
  for (uint32_t i = 0; i < size; i++) plain[i] = (char)(i * 31 + (i >> 16));
  WriteFileBytes(path, plain);
  const uint8_t password[] = {'s', 'e', 'v', 'e', 'n', '!', '7'};  // 7 does not divide 64 MiB
  ASSERT_EQ(1, TransformSegment(path.c_str(), password, 7, 1));
  std::string stored = ReadFileBytes(path);
  ASSERT_EQ(size, stored.size());
  // The reference result comes from one call over the whole buffer, with no windows. The key
  // belongs to the caller, who releases it with free.
  uint8_t *key = MakeSegmentKey(password, 7, kSegmentKeyMask, kSegmentKeyMaskSize);
  std::string expected = plain;
  TransformBuffer((uint8_t *)&expected[0], size, key, 7, 0, 1);
  free(key);
  EXPECT_TRUE(stored == expected) << "enciphered in windows equals enciphered whole";
  ASSERT_EQ(1, TransformSegment(path.c_str(), password, 7, 0));
  EXPECT_TRUE(ReadFileBytes(path) == plain);
}

// A file of zero bytes cannot be mapped, so 0 is returned for it as for a missing one. Trying a
// missing file must not create it.
TEST(TransformSegment, AnEmptyOrMissingFileIsLeftAsItWas) {
  std::string folder = MakeScratchFolder("cipher-empty");
  WriteFileBytes(folder + "\\empty", "");
  const uint8_t password[] = {'x'};
  EXPECT_EQ(0, TransformSegment((folder + "\\empty").c_str(), password, 1, 0));
  EXPECT_EQ("", ReadFileBytes(folder + "\\empty"));
  EXPECT_EQ(0, TransformSegment((folder + "\\missing").c_str(), password, 1, 0));
  EXPECT_EQ(0, PathExists((folder + "\\missing").c_str(), 0));
}

// There is no unit above MB, so 4 GiB reads 4096 MB. That count is also the first that does not
// fit in 32 bits; cut short it would come out as 0 bytes.
TEST(FormatSize, UnitsChangeAt1024And1048576) {
  ResetRunState();
  struct Case {
    uint64_t count;
    double value;
    const char *unit;
  } cases[] = {
      {0, 0, "bytes"},    {1023, 1023, "bytes"},
      {1024, 1, "KB"},    {1048575, 1048575 / 1024.0, "KB"},
      {1048576, 1, "MB"}, {0x100000000ull, 4096, "MB"},
  };
  for (const Case &c : cases) {
    // Filled beforehand so that a call which leaves the unit unwritten fails the comparison.
    char unit[kPathSize] = "sentinel";
    EXPECT_DOUBLE_EQ(c.value, FormatSize(c.count, unit, sizeof unit)) << c.count;
    EXPECT_STREQ(c.unit, unit) << c.count;
  }
}

// The status starts at 1 before each call, so both outcomes show as a change: 0 for a file that
// was read, kNoRoom for one that could not be.
TEST(CabinetExpandedSize, StatusTellsUnreadableFromNotACabinet) {
  std::string folder = MakeScratchFolder("size");
  WriteFileBytes(folder + "\\text", "not a cabinet at all, but long enough for a header....");
  int32_t status = 1;
  EXPECT_EQ(0u, CabinetExpandedSize((folder + "\\text").c_str(), &status));
  EXPECT_EQ(0, status) << "read, adds nothing; the expansion rejects it";
  status = 1;
  CabinetExpandedSize((folder + "\\missing").c_str(), &status);
  EXPECT_EQ(kNoRoom, status);
}
}  // namespace
