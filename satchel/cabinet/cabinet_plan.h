// How the payload is laid out in cabinets before a byte is compressed: which files go into which
// cabinet (segment) and folder. Every cabinet is self-contained: no file spans two of them.
//
//   cabinet   CFHEADER (36)  CFFOLDER (8) x folders  CFFILE (16 + name + 1) x files
//             CFDATA (8 + data) x blocks of folder 1, then of folder 2 ...
//   folder    the files' bytes back to back, cut into blocks of 32768 (the last one shorter),
//             each compressed on its own; at most 65535 blocks
#ifndef SATCHEL_CABINET_PLAN_H
#define SATCHEL_CABINET_PLAN_H

#include <stdint.h>

#include <vector>

#include "lzx_format.h"
#include "payload_file.h"

enum class Compression { kNone, kMszip, kLzx };

constexpr uint32_t kCabHeaderSize = 36;
constexpr uint32_t kCabFolderEntrySize = 8;
constexpr uint32_t kCabFileEntryFixed = 16;
constexpr uint32_t kCabDataHeaderSize = 8;
constexpr uint32_t kCabBlockSize = 32768;
constexpr uint32_t kCabMaxBlocks = 65535;  // per folder: cCFData is 16 bits
constexpr uint32_t kCabMaxFiles = 65535;   // per cabinet: cFiles is 16 bits
constexpr uint64_t kCabMaxFolderBytes = (uint64_t)kCabMaxBlocks * kCabBlockSize;  // 0x7FFF8000
// Cabinet readers keep sizes and offsets in signed 32-bit numbers.
constexpr uint64_t kCabMaxSize = 0x7FFFFFFF;
// The most an MSZIP block can take: "CK" and one stored deflate block (5 header bytes). A block
// that deflate cannot shrink is written stored, so no block grows beyond this.
constexpr uint32_t kMszipMaxBlock = 2 + 5 + kCabBlockSize;
// The most an LZX frame (one block's data) can take: a frame whose coding would be larger is
// written as an uncompressed block.
constexpr uint32_t kLzxMaxBlock = kCabBlockSize + kLzxFrameOverhead;

struct FolderPlan {
  size_t firstFile = 0, fileCount = 0;  // indexes into the payload
  uint64_t bytes = 0;                   // the files' sizes added up
  uint32_t blocks() const { return (uint32_t)((bytes + kCabBlockSize - 1) / kCabBlockSize); }
};

struct CabinetPlan {
  size_t firstFile = 0, fileCount = 0;
  std::vector<FolderPlan> folders;
  uint64_t tableSize = 0;  // header, folder entries and file entries: where the data begins
  uint64_t worstSize = 0;  // the cabinet's size when no block shrinks; exact for kNone
};

// The data bytes a folder of `bytes` takes at most.
uint64_t WorstFolderData(uint64_t bytes, Compression compression);

// Lays the files out in order. A cabinet is closed before a file that could make it larger than
// segmentLimit (counting every block at its worst), or its 65535th file; a file that alone could
// pass segmentLimit gets a cabinet of its own. A folder is closed before its blocks would pass
// 65535. Throws SatchelError (kExitBadInput) naming a file that is over kCabMaxFolderBytes or
// whose cabinet could pass kCabMaxSize on its own.
std::vector<CabinetPlan> PlanCabinets(const std::vector<PayloadFile> &files,
                                      Compression compression, uint64_t segmentLimit);

#endif
