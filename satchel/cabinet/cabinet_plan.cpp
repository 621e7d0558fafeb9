/*
 * Assigns payload files to cabinets and folders in one greedy pass that keeps their order, so each
 * cabinet and folder is a contiguous range of file indexes. Sizes are judged at their worst,
 * before anything is compressed. A second pass fills in the table and worst sizes once the ranges
 * are final.
 */
#include "cabinet_plan.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/satchel_error.h"

// Rounds up to whole blocks and charges each one a header plus its possible growth. For 40000
// bytes that is 2 blocks: 40016 bytes uncompressed, 40030 with MSZIP (8 + 7 per block).
uint64_t WorstFolderData(uint64_t bytes, Compression compression) {
  uint64_t blocks = (bytes + kCabBlockSize - 1) / kCabBlockSize;
  uint64_t growth = compression == Compression::kMszip ? kMszipMaxBlock - kCabBlockSize
                    : compression == Compression::kLzx ? kLzxMaxBlock - kCabBlockSize
                                                       : 0;
  uint64_t perBlock = kCabDataHeaderSize + growth;
  return bytes + blocks * perBlock;
}

namespace {
uint64_t FileEntrySize(const PayloadFile &file) {
  return kCabFileEntryFixed + file.storedName.size() + 1;
}

// The worst size of a cabinet made of the given folders, with `table` bytes of entries.
uint64_t WorstSize(const std::vector<FolderPlan> &folders, uint64_t fileEntries,
                   Compression compression) {
  uint64_t size = kCabHeaderSize + kCabFolderEntrySize * folders.size() + fileEntries;
  for (const FolderPlan &folder : folders) size += WorstFolderData(folder.bytes, compression);
  return size;
}
}  // namespace

std::vector<CabinetPlan> PlanCabinets(const std::vector<PayloadFile> &files,
                                      Compression compression, uint64_t segmentLimit) {
  const uint64_t limit = std::min<uint64_t>(segmentLimit, kCabMaxSize);
  std::vector<CabinetPlan> cabinets;
  uint64_t entries = 0;  // file entry bytes of the open cabinet

  for (size_t i = 0; i < files.size(); i++) {
    const PayloadFile &file = files[i];
    if (file.size > kCabMaxFolderBytes)
      throw SatchelError(
          kExitBadInput,
          fmt::format("'{}' has {} bytes; a cabinet holds files of at most {} "
                      "(0x{:X}) bytes",
                      file.shownName, file.size, kCabMaxFolderBytes, kCabMaxFolderBytes));
    // Try the file in the open cabinet: in its last folder, or in a new folder when that one
    // would pass 65535 blocks.
    auto placed = [&](CabinetPlan cabinet) {
      // The byte limit is exactly 65535 full blocks, so comparing bytes also bounds the block
      // count. The cabinet is a copy, so a rejected trial leaves the open one unchanged.
      if (cabinet.folders.empty() || cabinet.folders.back().bytes + file.size > kCabMaxFolderBytes)
        cabinet.folders.push_back(FolderPlan{i, 0, 0});
      cabinet.folders.back().fileCount++;
      cabinet.folders.back().bytes += file.size;
      cabinet.fileCount++;
      return cabinet;
    };
    bool open = !cabinets.empty() && cabinets.back().fileCount < kCabMaxFiles;
    if (open) {
      CabinetPlan tried = placed(cabinets.back());
      if (WorstSize(tried.folders, entries + FileEntrySize(file), compression) <= limit) {
        cabinets.back() = std::move(tried);
        entries += FileEntrySize(file);
        continue;
      }
    }
    CabinetPlan fresh;
    fresh.firstFile = i;
    // Not held to the limit: a file too big for it still gets this cabinet, and the next file then
    // fails the trial above and starts another.
    fresh = placed(fresh);
    entries = FileEntrySize(file);
    uint64_t alone = WorstSize(fresh.folders, entries, compression);
    // Reachable even for files that passed the first check: 0x7FFF8000 uncompressed bytes need
    // 524280 bytes of block headers, which already exceeds kCabMaxSize.
    if (alone > kCabMaxSize)
      throw SatchelError(kExitBadInput,
                         fmt::format("'{}' ({} bytes) could make a cabinet of {} bytes; a cabinet "
                                     "holds at most {} bytes (2 GiB)",
                                     file.shownName, file.size, alone, kCabMaxSize));
    cabinets.push_back(std::move(fresh));
  }

  for (CabinetPlan &cabinet : cabinets) {
    uint64_t fileEntries = 0;
    for (size_t i = cabinet.firstFile; i < cabinet.firstFile + cabinet.fileCount; i++)
      fileEntries += FileEntrySize(files[i]);
    cabinet.tableSize = kCabHeaderSize + kCabFolderEntrySize * cabinet.folders.size() + fileEntries;
    cabinet.worstSize = WorstSize(cabinet.folders, fileEntries, compression);
  }
  return cabinets;
}
