#include "package_writer.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "cabinet/cabinet_writer.h"
#include "image/resource_section.h"
#include "package_check.h"
#include "package_format.h"
#include "platform/satchel_error.h"
#include "scramble.h"
#include "segment_cipher.h"
#include "settings_writer.h"

namespace {
[[noreturn]] void TooLarge(uint64_t size) {
  throw SatchelError(
      kExitBadInput,
      fmt::format("the package would have {}{} bytes; a package holds at most {} "
                  "(4 GiB - 1), since the stub reads 32-bit sizes",
                  size > kMaxPackageSize ? "more than " : "", size, kMaxPackageSize));
}

// One segment inside the package file, enciphered on the way when there is a key. The cipher
// depends only on the position in the segment, so patching the header later enciphers the same.
class SegmentSink : public CabinetSink {
 public:
  SegmentSink(OutputFile &out, uint64_t start, const std::vector<uint8_t> &key)
      : out_(out), start_(start), key_(key) {}

  // The limit counts from the start of the file, not of the segment, so the bytes appended to one
  // segment also fit in 32 bits. The write comes before the check, so a package that grows too
  // large leaves a partly written file behind.
  void Append(const uint8_t *data, size_t n) override {
    Put(size_, data, n);
    size_ += n;
    if (start_ + size_ > kMaxPackageSize) TooLarge(start_ + size_);
  }
  // Leaves size_ alone, so a patch has to stay within bytes already appended; anything past them
  // would not be counted.
  void Patch(uint64_t position, const uint8_t *data, size_t n) override { Put(position, data, n); }

 private:
  void Put(uint64_t position, const uint8_t *data, size_t n) {
    if (key_.empty()) return out_.WriteAt(start_ + position, data, n);
    // The cipher works in place and data is const, so the bytes are enciphered in a copy. As a
    // member, scratch_ keeps its capacity from one call to the next.
    scratch_.assign(data, data + n);
    TransformBuffer(scratch_.data(), (uint32_t)n, key_.data(), (uint32_t)key_.size(), position, 1);
    out_.WriteAt(start_ + position, scratch_.data(), n);
  }

  OutputFile &out_;
  uint64_t start_, size_ = 0;
  const std::vector<uint8_t> &key_;
  std::vector<uint8_t> scratch_;
};

// Reads the payload files one after the other, each opened once, and refuses a file that
// changes size while it is packed: its cabinet entry already holds the size. Takes each file's
// CRC-32 as it is read, for the package's check.
class PayloadReader {
 public:
  explicit PayloadReader(const std::vector<PayloadFile> &files)
      : files_(files), crcs_(files.size(), (uint32_t)crc32(0, nullptr, 0)), read_(files.size()) {}

  void Read(size_t index, uint64_t offset, uint8_t *buffer, size_t n) {
    if (offset != read_[index]) throw std::logic_error("a payload file was read out of order");
    Fill(index, offset, buffer, n);
    crcs_[index] = (uint32_t)crc32_z(crcs_[index], buffer, n);
    read_[index] += n;
  }
  const std::vector<uint32_t> &crcs() const { return crcs_; }

 private:
  void Fill(size_t index, uint64_t offset, uint8_t *buffer, size_t n) {
    const PayloadFile &file = files_[index];
    if (file.content) {
      if (offset + n > file.content->size()) Changed(file);
      std::copy_n(file.content->data() + offset, n, buffer);
      return;
    }
    if (index != index_ || !open_) {
      open_ = std::make_unique<InputFile>(file.source, "the payload file");
      index_ = index;
      if (open_->size() != file.size) Changed(file);
    }
    if (open_->ReadAt(offset, buffer, (uint32_t)n) != n) Changed(file);
    if (offset + n == file.size && open_->CurrentSize() != file.size) Changed(file);
  }

  [[noreturn]] static void Changed(const PayloadFile &file) {
    throw SatchelError(kExitIoError, fmt::format("the payload file {} changed while it was packed; "
                                                 "pack again when nothing writes to it",
                                                 Quoted(file.source)));
  }

  const std::vector<PayloadFile> &files_;
  std::unique_ptr<InputFile> open_;
  size_t index_ = 0;
  std::vector<uint32_t> crcs_;
  std::vector<uint64_t> read_;  // of each file so far
};

// The key is as long as the password. An empty password gives an empty key, which SegmentSink
// takes to mean no cipher.
std::vector<uint8_t> SegmentKey(const std::string &password) {
  if (password.empty()) return {};
  uint8_t *key = MakeSegmentKey(reinterpret_cast<const uint8_t *>(password.data()),
                                (uint32_t)password.size(), kSegmentKeyMask, kSegmentKeyMaskSize);
  if (!key) throw std::bad_alloc();
  std::vector<uint8_t> out(key, key + password.size());
  free(key);
  return out;
}

// The PE checksum of the package as written (its field still zero), read back in pieces: the
// segments were patched in place, so only the file knows its final bytes.
uint32_t PackageChecksum(OutputFile &out, uint64_t size) {
  constexpr size_t kPiece = 1 << 20;
  std::vector<uint8_t> buffer(kPiece);
  PeChecksum checksum;
  for (uint64_t at = 0; at < size;) {
    size_t got = out.ReadAt(at, buffer.data(), (size_t)std::min<uint64_t>(kPiece, size - at));
    // Without this test a read of zero bytes would leave the position where it is and the loop
    // would never end.
    if (got == 0)
      throw SatchelError(kExitIoError, "the package file ended early when it was read back");
    checksum.Add(buffer.data(), got);
    at += got;
  }
  return checksum.Value();
}
}  // namespace

uint64_t WorstPackageSize(const PackageParts &parts) {
  // The 4 is the length field before the settings block. Zeros stand in for the segment sizes, as
  // only their number affects the block's length.
  uint64_t size =
      parts.image.size() + 4 +
      BuildSettingsBlock(parts.records, std::vector<uint32_t>(parts.cabinets.size())).size();
  for (const CabinetPlan &cabinet : parts.cabinets) size += cabinet.worstSize;
  return size;
}

std::vector<uint32_t> WritePackage(OutputFile &out, const PackageParts &parts, Progress &progress,
                                   double *checkSeconds) {
  std::vector<uint32_t> sizes(parts.cabinets.size());
  const uint64_t blockLength = BuildSettingsBlock(parts.records, sizes).size();
  const uint64_t blockAt = parts.image.size() + 4;
  std::vector<uint8_t> image = parts.image;
  if (parts.checksumOffset) PutU32(&image[parts.checksumOffset], 0);
  out.WriteAt(0, image.data(), image.size());

  const std::vector<uint8_t> key = SegmentKey(parts.password);
  PayloadReader reader(parts.files);
  CabinetOptions options;
  options.compression = parts.compression;
  options.lzxWindowBits = parts.lzxWindowBits;
  options.threads = parts.threads;
  options.progress = [&](uint64_t bytes) { progress.Advance(bytes); };
  uint64_t at = blockAt + blockLength;
  std::vector<SegmentPlace> places;
  for (size_t i = 0; i < parts.cabinets.size(); i++) {
    const CabinetPlan &cabinet = parts.cabinets[i];
    uint64_t bytes = 0;
    for (const FolderPlan &folder : cabinet.folders) bytes += folder.bytes;
    progress.SegmentStarted(i, cabinet.fileCount, bytes);
    SegmentSink sink(out, at, key);
    uint64_t size;
    try {
      size = WriteCabinet(
          cabinet, parts.files, options,
          [&](size_t index, uint64_t offset, uint8_t *buffer, size_t n) {
            reader.Read(index, offset, buffer, n);
            if (parts.alterForTests) parts.alterForTests(index, offset, buffer, n);
          },
          sink);
    } catch (const std::logic_error &e) {
      // The compressor's own checks: a fault of satchel, never of the input.
      throw SatchelError(kExitPackerFault,
                         fmt::format("the {} compressor stopped in segment {}: {}. This is a "
                                     "fault of satchel, not of your files, and no package was "
                                     "written; please report it to satchel's developers with "
                                     "this message and, if you can, the files",
                                     CodecName(parts), i + 1, e.what()));
    }
    sizes[i] = (uint32_t)size;
    places.push_back(SegmentPlace{(uint32_t)size, at});
    at += size;
    progress.SegmentDone(size);
  }
  const auto checkStart = std::chrono::steady_clock::now();
  CheckWrittenCabinets([&out](uint64_t offset, void *buffer,
                              uint32_t n) { return (uint32_t)out.ReadAt(offset, buffer, n); },
                       places, parts, reader.crcs());
  if (checkSeconds)
    *checkSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - checkStart).count();

  // The block goes in last, when the segment sizes are known; its length did not depend on them.
  std::vector<uint8_t> block = BuildSettingsBlock(parts.records, sizes);
  uint8_t length[4];
  PutU32(length, (uint32_t)block.size());
  ScrambleBlock(block.data(), (uint32_t)block.size());
  out.WriteAt(parts.image.size(), length, sizeof length);
  out.WriteAt(blockAt, block.data(), block.size());
  if (parts.checksumOffset) {
    uint8_t checksum[4];
    PutU32(checksum, PackageChecksum(out, at));
    out.WriteAt(parts.checksumOffset, checksum, sizeof checksum);
  }
  return sizes;
}
