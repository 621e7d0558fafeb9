#include "package_reader.h"

#include <fmt/format.h>

#include <string.h>

#include <algorithm>

#include "package_format.h"
#include "platform/file_io.h"
#include "platform/satchel_error.h"
#include "scramble.h"
#include "segment_cabinets.h"
#include "settings_block.h"

namespace {
[[noreturn]] void NotAPackage(const std::filesystem::path &path, const std::string &why) {
  throw SatchelError(kExitNotAPackage, fmt::format("{} is not a package: {}", Quoted(path), why));
}

[[noreturn]] void Damaged(const std::filesystem::path &path, const std::string &why) {
  throw SatchelError(kExitDamagedPackage,
                     fmt::format("{} is a damaged package: {}", Quoted(path), why));
}

// Where the walk over the records stopped, for the message about a damaged block.
uint32_t OverrunOffset(const std::vector<uint8_t> &block, uint32_t offset) {
  SettingsRecord record;
  while (NextRecord(block.data(), (uint32_t)block.size(), &offset, &record) > 0) {
  }
  return offset;
}

// Many programs carry data after their image (an Authenticode signature, debug symbols, an
// installer's own archive); only a block that starts with the signature makes a package. As
// many bytes of the signature as the file holds are compared, so a package cut inside its
// block is still told apart as a damaged one.
void RequireSignature(const std::filesystem::path &path, InputFile &file, uint32_t end,
                      uint32_t length) {
  const uint64_t held = file.size() - end - 4;
  const uint32_t n = (uint32_t)std::min<uint64_t>({held, length, kBlockSignatureSize});
  if (n == 0)
    NotAPackage(path,
                fmt::format("no settings block follows the PE image (its length is {})", length));
  std::vector<uint8_t> head = file.ReadExact((uint64_t)end + 4, n);
  UnscrambleBlock(head.data(), n);
  if (memcmp(head.data(), kBlockSignature, n) != 0)
    NotAPackage(path, fmt::format("the {} bytes after its PE image (at byte {}) are no settings "
                                  "block: its signature does not match (an ordinary program, "
                                  "or one signed or carrying other data)",
                                  file.size() - end, end));
}

// The files of each segment that is a cabinet as stored, counted from libmspack's own list of
// them, as the stub counts them for its free-space check and then extracts them: libmspack
// reads the file entries straight after the folders and never looks at the header's offset of
// the file table, so a cabinet whose offset lies still installs.
void CountCabinetFiles(InputFile &file, std::vector<SegmentPlace> &segments) {
  SegmentCabinets cabinets(file, segments, "");
  for (uint32_t k = 1; k <= segments.size(); k++) {
    try {
      std::vector<CabinetEntry> entries = cabinets.Open(k);
      SegmentPlace &segment = segments[k - 1];
      segment.cabinet = true;
      segment.files = (uint32_t)entries.size();
      for (const CabinetEntry &entry : entries) segment.expandedSize += entry.size;
    } catch (const SatchelError &e) {
      if (e.code() != kExitDamagedPackage) throw;
    }
  }
  cabinets.Close();
}

std::vector<RecordRead> RecordsOf(const std::vector<uint8_t> &block, uint32_t offset) {
  std::vector<RecordRead> records;
  SettingsRecord record;
  uint32_t before = offset;
  while (NextRecord(block.data(), (uint32_t)block.size(), &offset, &record) > 0) {
    RecordRead read{record.tag, record.value, {}, offset - before};
    if (record.data) read.data.assign(record.data, record.data + record.length);
    records.push_back(std::move(read));
    before = offset;
  }
  return records;
}
}  // namespace

PackageContents ReadPackage(const std::filesystem::path &path) {
  InputFile file(path, "the package");
  PackageContents contents{};
  contents.fileSize = file.size();

  ByteSource source = file.AsByteSource();
  const uint32_t end = PeImageEnd(&source);
  if (end == 0) NotAPackage(path, "it is not a PE image with sections");
  if (end > file.size())
    NotAPackage(path, fmt::format("its PE sections end at byte {}, past the end of the file ({} "
                                  "bytes)",
                                  end, file.size()));
  if (end == file.size())
    NotAPackage(path, fmt::format("nothing follows the PE image, which ends at byte {}", end));
  contents.imageEnd = end;
  // An image larger than this is no stub's: its resources are not looked at.
  constexpr uint32_t kLargestImageRead = 64 << 20;
  if (end <= kLargestImageRead) contents.resources = ReportResources(file.ReadExact(0, end));

  const uint64_t after = file.size() - end;
  if (after < 4)
    Damaged(path,
            fmt::format("only {} bytes follow the PE image; the settings length takes 4", after));
  std::vector<uint8_t> lengthBytes = file.ReadExact(end, 4);
  const uint32_t length = GetU32(lengthBytes.data());
  contents.settingsLength = length;
  RequireSignature(path, file, end, length);
  if (length > after - 4)
    Damaged(path, fmt::format("the settings length {} runs past the end of the file ({} bytes "
                              "follow it)",
                              length, after - 4));

  std::vector<uint8_t> block = file.ReadExact((uint64_t)end + 4, length);
  UnscrambleBlock(block.data(), length);
  BlockHeader header;
  switch (CheckBlock(block.data(), length)) {
    case kBlockOk:
      break;
    case kBlockBadSignature:
      NotAPackage(path, "the settings block signature does not match");
    case kBlockTruncated:
      Damaged(path, fmt::format("the settings block ({} bytes) is shorter than its signature, "
                                "count and segment table",
                                length));
    case kBlockRecordOverrun:
      ReadBlockHeader(block.data(), length, &header);
      Damaged(path, fmt::format("the record at block offset {} runs past the end of the "
                                "settings block ({} bytes)",
                                OverrunOffset(block, header.recordsOffset), length));
  }
  ReadBlockHeader(block.data(), length, &header);

  uint64_t at = (uint64_t)end + 4 + length;
  for (uint32_t i = 0; i < header.segmentCount; i++) {
    uint32_t size = SegmentSizeAt(&header, i);
    if (size > file.size() || at > file.size() - size)
      Damaged(path, fmt::format("segment {} ({} bytes at offset {}) runs past the end of the file "
                                "({} bytes)",
                                i + 1, size, at, file.size()));
    contents.segments.push_back(SegmentPlace{size, at});
    at += size;
  }
  contents.segmentsEnd = at;
  CountCabinetFiles(file, contents.segments);
  contents.records = RecordsOf(block, header.recordsOffset);
  return contents;
}
