#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/own_file.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "base/system_error.h"
#include "extract/extract.h"
#include "finish/finish.h"
#include "package_format.h"
#include "pe_image.h"
#include "scramble.h"
#include "settings_block.h"
#include "startup/startup.h"
#include "stub_test_support.h"

namespace {
// A settings block made with the format's own writers.
struct Block {
  std::vector<uint8_t> bytes;
  explicit Block(std::vector<uint32_t> sizes = {}) {
    bytes.resize(PutBlockHeader(nullptr, 0, sizes.data(), (uint32_t)sizes.size()));
    PutBlockHeader(bytes.data(), (uint32_t)bytes.size(), sizes.data(), (uint32_t)sizes.size());
  }
  Block &Text(uint8_t tag, const std::string &text) {
    size_t at = bytes.size();
    bytes.resize(at + 3 + text.size());
    PutDataRecord(&bytes[at], 3 + (uint32_t)text.size(), tag, text.data(), (uint32_t)text.size());
    return *this;
  }
  Block &Byte(uint8_t tag, uint8_t value) {
    bytes.push_back(tag);
    bytes.push_back(value);
    return *this;
  }
  int32_t Parse() { return ParseSettings(bytes.data(), (uint32_t)bytes.size()); }
};

char v3[] = "C:\\WIN";

void Fresh() {
  ResetRunState();
  folderVariables = {nullptr, nullptr, v3, nullptr, nullptr, nullptr, nullptr};
}

TEST(ParseSettings, RecordsFillTheirFields) {
  Fresh();
  packageSettings.runShowMode = 5;  // the start-up show command, replaced by the record
  Block block({100, 0xFFFFFFF0u, 0x20});
  block.Text(kTagTitle, "Demo")
      .Text(kTagInfoText, "")
      .Text(kTagTargetFolder, "%3%\\\\App")
      .Text(kTagPasswordDigest, "  0xa21fD46B")
      .Byte(kTagRunShowMode, 0)
      .Byte(kTagOptionFlags, 3)
      .Text(kTagRunCommand, std::string("setup.exe\0junk", 14))
      .Byte(200, 7)
      .Text(100, "ignored")
      .Text(0, "")
      .Text(kTagTitle, "Demo 2");
  ASSERT_EQ(0, block.Parse());
  EXPECT_EQ(3u, packageSettings.segmentCount);
  EXPECT_EQ(0xFFFFFFF0u, packageSettings.segmentSizes[1]);
  EXPECT_EQ(100u + 0xFFFFFFF0u + 0x20u, packageSettings.segmentBytes) << "wraps at 32 bits";
  EXPECT_STREQ("Demo 2", packageSettings.title) << "a later record replaces an earlier one";
  ASSERT_NE(nullptr, packageSettings.infoText) << "an empty text is present";
  EXPECT_STREQ("", packageSettings.infoText);
  EXPECT_STREQ("C:\\WIN\\App", runState.chosenFolder);
  EXPECT_EQ(0xA21FD46Bu, packageSettings.expectedDigest);
  EXPECT_EQ(0, packageSettings.runShowMode);
  EXPECT_EQ(3, packageSettings.optionFlags);
  EXPECT_STREQ("setup.exe", packageSettings.runCommand) << "a zero byte ends the text";
  EXPECT_EQ(nullptr, packageSettings.startQuestion);
  ReleaseSettings();
}

TEST(ParseSettings, DigestTextReadAsHex) {
  const struct {
    const char *text;
    uint32_t value;
  } cases[] = {
      {"DEADbeef", 0xDEADBEEF}, {"zz", 0}, {"12g4", 0x12}, {"123456789", 0xFFFFFFFF}, {"", 0}};
  for (const auto &c : cases) {
    Fresh();
    Block block;
    ASSERT_EQ(0, block.Text(kTagPasswordDigest, c.text).Parse());
    EXPECT_EQ(c.value, packageSettings.expectedDigest) << c.text;
    ReleaseSettings();
  }
}

TEST(ParseSettings, DamagedBlocksSetNothing) {
  Block good;
  good.Text(kTagTitle, "T");
  std::vector<std::vector<uint8_t>> damaged = {
      {},  // shorter than the signature
      {'S', 'A'},
      {'S', 'A', 'T'},                 // no segment count
      {'S', 'A', 'T', 2, 1, 0, 0, 0},  // table of two sizes cut after one
      {'s', 'A', 'T', 0},              // the signature's case matters
      {'X', 'Y', 'Z', 0, kTagTitle, 1, 0, 'T'},
  };
  std::vector<uint8_t> cut = good.bytes;
  cut.pop_back();  // the Title record's data run past the end
  damaged.push_back(cut);
  std::vector<uint8_t> lone = good.bytes;
  lone.push_back(kTagRunShowMode);  // a byte record without its value
  damaged.push_back(lone);
  std::vector<uint8_t> header = good.bytes;
  header.push_back(kTagInfoText);
  header.push_back(5);  // the 16-bit length itself is cut
  damaged.push_back(header);
  for (size_t i = 0; i < damaged.size(); i++) {
    Fresh();
    std::vector<uint8_t> &b = damaged[i];
    EXPECT_EQ(kCodeBadBlock, ParseSettings(b.data(), (uint32_t)b.size())) << "case " << i;
    EXPECT_EQ(nullptr, packageSettings.title) << "case " << i;
    EXPECT_EQ(0u, packageSettings.segmentCount) << "case " << i;
  }
}

TEST(ParseSettings, LastCountingRecordDecides) {
  // "data" is no DLL, so the library does not load, while as a welcome text it is plain text
  // taken as stored; the welcome text in SZDD form with an unknown method does not expand.
  // What counts is which of the counting records comes last; the language file never counts.
  const std::string badSzdd("SZDD\x88\xf0\x27\x33X\0\4\0\0\0data", 18);
  const struct {
    std::vector<uint8_t> tags;
    int32_t result;
  } cases[] = {
      {{kTagExtensionHooks}, kCodeHookMissing},
      {{kTagExtensionHooks, kTagLanguageFile}, kCodeHookMissing},
      {{kTagWelcomeText, kTagExtensionHooks}, kCodeHookMissing},
      {{kTagExtensionHooks, kTagWelcomeText}, kOk},
      {{kTagExtensionHooks, 0}, kVetoed},  // 0: the welcome text that does not expand
      {{kTagExtensionLibrary}, kCodeExtensionLoad},
      // Hooks that find no library because it did not load report the library.
      {{kTagExtensionLibrary, kTagExtensionHooks}, kCodeExtensionLoad},
      // A library that did not load stays the outcome, whatever follows it.
      {{kTagExtensionLibrary, kTagWelcomeText, kTagExtensionHooks}, kCodeExtensionLoad},
      {{kTagExtensionLibrary, kTagWelcomeText}, kCodeExtensionLoad},
      {{kTagLanguageFile}, kOk},
  };
  std::string temp = MakeScratchFolder("records");
  for (const auto &c : cases) {
    Fresh();
    folderVariables.tempFolder = &temp[0];
    Block block;
    for (uint8_t tag : c.tags) {
      if (tag & kByteRecordBit)
        block.Byte(tag, 1);
      else if (tag == 0)
        block.Text(kTagWelcomeText, badSzdd);
      else
        block.Text(tag, "data");
    }
    EXPECT_EQ(c.result, block.Parse()) << "first tag " << (int)c.tags[0];
    if (c.result == kOk && c.tags.back() == kTagWelcomeText) {
      EXPECT_STREQ("data", packageSettings.welcomeText);
    }
    ReleaseSettings();
    // The side files are in the working folder: nothing is in the temporary folder itself, and
    // in the working folder only the language file (the staged data and the welcome text's file
    // went as they closed) and a library that did not load, which the clean-up removes.
    std::string working = runState.workingFolder;
    std::vector<std::string> kept;
    WIN32_FIND_DATAA found;
    HANDLE search =
        working.empty() ? INVALID_HANDLE_VALUE : FindFirstFileA((working + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (found.cFileName[0] != '.') kept.push_back(found.cFileName);
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    for (const std::string &name : kept)
      EXPECT_TRUE(name == WORKING_FOLDER_HOLD || name == "SX.DLL" || name.rfind("STL", 0) == 0)
          << "left behind: " << name;
    ReleaseWorkingFolder();
    RemoveWorkingFolder(runState.workingFolder);
    search = FindFirstFileA((temp + "\\*").c_str(), &found);
    int entries = 0;
    if (search != INVALID_HANDLE_VALUE) {
      do entries += found.cFileName[0] != '.';
      while (FindNextFileA(search, &found));
      FindClose(search);
    }
    EXPECT_EQ(0, entries) << "the working folder went with all it held";
  }
}

// This test program's PE image, without the symbols the linker may have put after it.
std::string OwnImage() {
  char self[kPathSize];
  GetModuleFileNameA(0, self, kPathSize);
  std::string bytes = ReadFileBytes(self);
  bytes.resize(PeImageEndOfBuffer((const uint8_t *)bytes.data(), (uint32_t)bytes.size()));
  return bytes;
}

// A package file: the image, the length and the scrambled block.
std::string PackageWith(const std::vector<uint8_t> &block, uint32_t declaredLength) {
  std::string bytes = OwnImage();
  uint8_t length[4];
  PutU32(length, declaredLength);
  std::vector<uint8_t> scrambled = block;
  ScrambleBlock(scrambled.data(), (uint32_t)scrambled.size());
  bytes.append((const char *)length, 4);
  bytes.append(scrambled.begin(), scrambled.end());
  return bytes;
}

int32_t ReadPackageAt(const std::string &path) {
  std::string name = path;
  int32_t file = FileOpen(&name[0], kOpenRead, 0);
  if (file == kNoFile) return kCodeOwnFile;
  int32_t result = ReadSettingsFrom(file);
  FileClose(file);
  return result;
}

TEST(ReadPackageSettings, FindsTheBlockBehindTheImage) {
  std::string dir = MakeScratchFolder("package");
  std::string image = OwnImage();

  Fresh();
  std::string bare = dir + "\\bare.exe";
  WriteFileBytes(bare, image);
  EXPECT_EQ(kCodeNoData, ReadPackageAt(bare));

  Block block({7});
  block.Text(kTagTitle, "Packaged");
  uint32_t length = (uint32_t)block.bytes.size();
  std::string good = dir + "\\good.exe";
  WriteFileBytes(good, PackageWith(block.bytes, length) + "SEGMENT");
  Fresh();
  ASSERT_EQ(0, ReadPackageAt(good));
  EXPECT_STREQ("Packaged", packageSettings.title);
  EXPECT_EQ(image.size() + 4 + length, packageSettings.segmentOffset);
  ReleaseSettings();

  const struct {
    const char *name;
    std::string bytes;
  } bad[] = {
      {"past-end.exe", PackageWith(block.bytes, length + 1)},  // L runs past the end of the file
      {"huge.exe", PackageWith(block.bytes, 0xFFFFFFF0u)},
      {"short.exe", image + "\x01\x02"},  // not even a whole length
      {"zero.exe", PackageWith({}, 0)},
  };
  for (const auto &c : bad) {
    Fresh();
    std::string path = dir + "\\" + c.name;
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(kCodeBadBlock, ReadPackageAt(path)) << c.name;
    EXPECT_EQ(nullptr, packageSettings.title) << c.name;
  }
}

TEST(OpenOwnFile, OpensTheRunningProgramByItsWideName) {
  int32_t file = OpenOwnFile();
  ASSERT_NE(kNoFile, file);
  char magic[2] = {0, 0};
  EXPECT_EQ(2u, FileRead(file, magic, 2));
  EXPECT_EQ('M', magic[0]);
  EXPECT_EQ('Z', magic[1]);
  // Read-only and shared for reading: the file can be opened again for reading meanwhile.
  char self[kPathSize];
  GetModuleFileNameA(0, self, kPathSize);
  int32_t again = FileOpen(self, kOpenRead, 0);
  EXPECT_NE(kNoFile, again);
  if (again != kNoFile) FileClose(again);
  FileClose(file);

  Fresh();
  EXPECT_EQ(kCodeNoData, ReadPackageSettings()) << "nothing follows this program's image";
}

TEST(OpenOwnFile, RefusesANameTheSystemCutAndNotesIt) {
  BoxCatcher catcher;
  EXPECT_EQ(kNoFile, OpenModuleFile(8));
  EXPECT_TRUE(catcher.boxes().empty()) << "the message the run ends with names the file";
  WCHAR text[400] = L"";
  AppendFailure(text, 400);
  WCHAR self[kPathSize], reason[256];
  GetModuleFileNameW(0, self, kPathSize);
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0,
                 ERROR_FILENAME_EXCED_RANGE, 0, reason, 256, 0);
  std::wstring expected = L"\n\n" + std::wstring(self, 7) + L"\n" + reason;
  while (expected.back() == L'\n' || expected.back() == L'\r') expected.pop_back();
  EXPECT_TRUE(expected == text) << "the cut name, seven characters, and the reason";
}
}  // namespace
