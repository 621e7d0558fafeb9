// The packer's check of the package it wrote: a payload byte changed after its CRC-32 was taken
// (as a compressor fault would change it) stops the pack with the packer's fault, naming the file
// and the codec, in every codec, enciphered or not, in any segment; and no file is left behind.
#include "package/package_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "cabinet_payload.h"
#include "package/package_writer.h"
#include "platform/satchel_error.h"

namespace {
namespace fs = std::filesystem;
using cabtest::Bytes;

struct Codec {
  Compression compression;
  unsigned windowBits;
  const char *name;
};
const Codec kCodecs[] = {{Compression::kNone, 21, "uncompressed"},
                         {Compression::kMszip, 21, "MSZIP"},
                         {Compression::kLzx, 15, "LZX:15"},
                         {Compression::kLzx, 21, "LZX:21"}};

PackageParts Parts(const Codec &codec, const std::string &password) {
  PackageParts parts;
  parts.image.assign(1024, 0x4D);
  parts.compression = codec.compression;
  parts.lzxWindowBits = codec.windowBits;
  parts.password = password;
  parts.threads = 4;
  const Bytes contents[] = {cabtest::Text(70000), cabtest::Random(50000, 7), cabtest::Text(90000)};
  const char *names[] = {"first.txt", "second.bin", "dir\\third.txt"};
  for (int i = 0; i < 3; i++) {
    PayloadFile file;
    file.storedName = names[i];
    file.shownName = file.storedName;
    file.size = contents[i].size();
    file.content = std::make_shared<const Bytes>(contents[i]);
    parts.files.push_back(file);
  }
  // Two segments: the last file gets a cabinet of its own.
  parts.cabinets = PlanCabinets(parts.files, parts.compression, 130000);
  return parts;
}

// Packs parts into dir/p.exe; returns the exit code of the error it threw, or kExitOk.
int Pack(const fs::path &dir, const PackageParts &parts, std::string *message) {
  try {
    OutputFile out(dir / "p.exe");
    out.Open();
    Progress progress(true, 0, parts.cabinets.size());
    WritePackage(out, parts, progress);
    out.Commit();
  } catch (const SatchelError &e) {
    *message = e.what();
    return e.code();
  }
  return kExitOk;
}

class PackageCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of this run's own: another run of the same tests may go on beside this one.
    const std::string name = std::string("satchel-check-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-";
    for (auto tick = std::chrono::steady_clock::now().time_since_epoch().count();; tick++) {
      dir_ = fs::temp_directory_path() / (name + std::to_string(tick));
      if (fs::create_directory(dir_)) break;
    }
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PackageCheck, AWrongByteInAnyFileStopsThePackAndLeavesNoFile) {
  for (const Codec &codec : kCodecs)
    for (const char *password : {"", "secret"})
      for (size_t victim : {0u, 2u}) {  // in the first segment and in the second
        SCOPED_TRACE(std::string(codec.name) + (*password ? " enciphered" : "") + " file " +
                     std::to_string(victim));
        PackageParts parts = Parts(codec, password);
        ASSERT_EQ(parts.cabinets.size(), 2u);
        std::string message;
        ASSERT_EQ(Pack(dir_, parts, &message), kExitOk) << message;
        ASSERT_TRUE(fs::exists(dir_ / "p.exe"));
        fs::remove(dir_ / "p.exe");

        parts.alterForTests = [victim](size_t index, uint64_t offset, uint8_t *buffer, size_t n) {
          if (index == victim && offset <= 40000 && 40000 < offset + n) buffer[40000 - offset] ^= 1;
        };
        ASSERT_EQ(Pack(dir_, parts, &message), kExitPackerFault);
        EXPECT_NE(message.find("'" + parts.files[victim].shownName + "' would install wrong"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(std::string("its ") + codec.name + " data in segment " +
                               (victim == 0 ? "1" : "2")),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("fault of satchel"), std::string::npos) << message;
        EXPECT_TRUE(fs::is_empty(dir_)) << "a package or its temporary file was left behind";
      }
}

}  // namespace
