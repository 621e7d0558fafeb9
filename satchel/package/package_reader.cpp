#include "package_reader.h"

#include <fmt/format.h>

#include <algorithm>

#include "cabinet_table.h"
#include "package_format.h"
#include "platform/file_io.h"
#include "platform/satchel_error.h"
#include "scramble.h"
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

// The cabinet header and file table of a segment, read no further than the table can reach.
void ReadCabinetTable(InputFile &file, SegmentPlace *segment) {
  constexpr uint32_t kHeader = 36, kLongestEntry = 16 + 256;
  if (segment->size < kHeader) return;
  std::vector<uint8_t> head = file.ReadExact(segment->offset, kHeader);
  if (head[0] != 'M' || head[1] != 'S' || head[2] != 'C' || head[3] != 'F') return;
  uint64_t reach = GetU32(&head[16]) + (uint64_t)GetU16(&head[28]) * kLongestEntry;
  uint32_t n = (uint32_t)std::min<uint64_t>(segment->size, reach);
  std::vector<uint8_t> table = file.ReadExact(segment->offset, n);
  uint64_t total = 0;
  if (CabinetFilesTotal(table.data(), n, &total) != kCabinetOk) return;
  segment->cabinet = true;
  segment->files = GetU16(&head[28]);
  segment->expandedSize = total;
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
    SegmentPlace segment{size, at};
    ReadCabinetTable(file, &segment);
    contents.segments.push_back(segment);
    at += size;
  }
  contents.segmentsEnd = at;
  contents.records = RecordsOf(block, header.recordsOffset);
  return contents;
}
