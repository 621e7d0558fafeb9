/*
 * Writes one planned cabinet to a sink in a single forward pass, then patches the front. Zeroed
 * header and folder entries go out first, followed by the file table and each folder's data
 * blocks, while a running offset supplies the folder positions and the final size. Stored and
 * MSZIP folders go through FolderBlocks in batches that may be compressed in parallel; LZX folders
 * go through one sequential stream. The plan must describe the same file list that is passed in.
 */
#include "cabinet_writer.h"

#include <string.h>

#include <algorithm>
#include <exception>
#include <memory>

#include "lzx_compressor.h"
#include "mszip_block.h"
#include "package_format.h"
#include "platform/platform.h"

namespace {
// Blocks read and compressed at a time: 2 MiB of payload, enough to keep the threads busy.
constexpr uint32_t kBatchBlocks = 64;
constexpr uint32_t kCabVersion = 0x0103;
constexpr uint16_t kCompressNone = 0, kCompressMszip = 1;

// A CFDATA header: checksum, cbData, cbUncomp.
void DataHeader(uint8_t *header, const uint8_t *data, uint32_t size, uint32_t expanded) {
  PutU16(header + 4, (uint16_t)size);
  PutU16(header + 6, (uint16_t)expanded);
  // The checksum covers the data first and then the two size fields, so both sizes must already be
  // in place.
  PutU32(header, CabinetChecksum(header + 4, 4, CabinetChecksum(data, size, 0)));
}

// One finished block, with room for the header in front of the data so that both go out in one
// append. The MSZIP worst case also leaves room for a stored block.
struct BlockOut {
  uint8_t bytes[kCabDataHeaderSize + kMszipMaxBlock];
  uint32_t size = 0;  // data bytes after the header
};

// A folder's data in runs of whole blocks, with the 32 KiB before the run kept in front of it for
// the first block's dictionary.
class FolderBlocks {
 public:
  // Each worker gets its own compressor. Without MSZIP the list stays empty, which makes Compress
  // copy the blocks on the calling thread.
  FolderBlocks(const CabinetOptions &options, std::vector<BlockOut> &out)
      : options_(options), out_(out), data_(kCabBlockSize + kBatchBlocks * kCabBlockSize) {
    unsigned threads = std::max(1u, options.threads);
    for (unsigned i = 0; i < threads && options.compression == Compression::kMszip; i++)
      compressors_.push_back(std::make_unique<MszipCompressor>());
  }

  uint8_t *run() { return data_.data() + kCabBlockSize; }
  static constexpr size_t kRunCapacity = (size_t)kBatchBlocks * kCabBlockSize;

  // Must run before each folder's first Compress; otherwise its first block would refer to data of
  // the previous folder.
  void StartFolder() { history_ = 0; }

  // Compresses the first `have` bytes of run() into out_[0 .. blocks) and returns the count.
  uint32_t Compress(size_t have) {
    // A partial last block is counted too: 70000 bytes give 3 blocks, the last of 4464 bytes. Only
    // a folder's final run may end that way.
    uint32_t blocks = (uint32_t)((have + kCabBlockSize - 1) / kCabBlockSize);
    auto work = [&](unsigned worker, unsigned step) {
      // Workers take interleaved blocks: with 3 threads, worker 1 does 1, 4, 7 and so on. They
      // need no locking, because each block has its own output slot and its dictionary is
      // uncompressed input that nobody changes during the run.
      for (uint32_t b = worker; b < blocks; b += step) CompressOne(worker, b, have);
    };
    const unsigned threads = (unsigned)std::min<size_t>(compressors_.size(), blocks);
    if (threads <= 1) {
      work(0, 1);
    } else {
      // An exception must not escape a thread's function, so each worker parks its own here and
      // the first by worker index is rethrown on the calling thread.
      std::vector<std::exception_ptr> failures(threads);
      RunOnThreads(threads, [&](unsigned t) {
        try {
          work(t, threads);
        } catch (...) {
          failures[t] = std::current_exception();
        }
      });
      for (std::exception_ptr &failure : failures)
        if (failure) std::rethrow_exception(failure);
    }
    // The last full block becomes the next run's dictionary.
    if (have >= kCabBlockSize) {
      // Another run follows in the same folder only after a full one, so whenever this copy serves
      // as a dictionary it is exactly one whole block.
      memmove(data_.data(), run() + have - kCabBlockSize, kCabBlockSize);
      history_ = kCabBlockSize;
    }
    return blocks;
  }

 private:
  void CompressOne(unsigned worker, uint32_t b, size_t have) {
    const uint8_t *block = run() + (size_t)b * kCabBlockSize;
    uint32_t n = (uint32_t)std::min<size_t>(kCabBlockSize, have - (size_t)b * kCabBlockSize);
    BlockOut &out = out_[b];
    uint8_t *data = out.bytes + kCabDataHeaderSize;
    if (options_.compression == Compression::kMszip) {
      // Block 0 of a run takes its dictionary from the previous run; the first block of a folder
      // has none, since readers start each folder afresh.
      uint32_t history = b > 0 ? kCabBlockSize : history_;
      // The dictionary lies directly before the block in the same buffer, even for block 0, which
      // is why run() starts one block into data_.
      out.size = compressors_[worker]->Compress(block - history, history, block, n, data);
    } else {
      memcpy(data, block, n);
      out.size = n;
    }
    DataHeader(out.bytes, data, out.size, n);
  }

  const CabinetOptions &options_;
  std::vector<BlockOut> &out_;
  std::vector<uint8_t> data_;
  uint32_t history_ = 0;
  std::vector<std::unique_ptr<MszipCompressor>> compressors_;
};

// An LZX folder: one stream through all its files, each frame of output one block. Returns the
// bytes written.
uint64_t WriteLzxFolder(LzxCompressor &lzx, const FolderPlan &folder,
                        const std::vector<PayloadFile> &files, const CabinetOptions &options,
                        const PayloadBytes &read, CabinetSink &sink) {
  uint64_t written = 0;
  // The callback adds to written as frames come out, so the total is complete only after Finish.
  lzx.StartFolder(folder.bytes, [&](const uint8_t *data, uint32_t size, uint32_t expanded) {
    uint8_t header[kCabDataHeaderSize];
    DataHeader(header, data, size, expanded);
    sink.Append(header, sizeof header);
    sink.Append(data, size);
    written += sizeof header + size;
  });
  std::vector<uint8_t> chunk((size_t)kBatchBlocks * kCabBlockSize);
  for (size_t i = folder.firstFile; i < folder.firstFile + folder.fileCount; i++) {
    for (uint64_t done = 0; done < files[i].size;) {
      // A chunk never spans two files, but the stream does: the compressor is not restarted
      // between them. An empty file causes no read at all.
      size_t n = (size_t)std::min<uint64_t>(files[i].size - done, chunk.size());
      read(i, done, chunk.data(), n);
      lzx.Add(chunk.data(), n);
      done += n;
      if (options.progress) options.progress(n);
    }
  }
  lzx.Finish();
  return written;
}

uint16_t FolderType(const CabinetOptions &options) {
  switch (options.compression) {
    case Compression::kMszip:
      return kCompressMszip;
    case Compression::kLzx:
      // The LZX type depends on the window size, which must be the one the compressor was created
      // with; both come from lzxWindowBits.
      return LzxFolderType(options.lzxWindowBits);
    default:
      return kCompressNone;
  }
}

std::vector<uint8_t> FileTable(const CabinetPlan &plan, const std::vector<PayloadFile> &files) {
  std::vector<uint8_t> table;
  for (size_t f = 0; f < plan.folders.size(); f++) {
    const FolderPlan &folder = plan.folders[f];
    // Offsets count uncompressed bytes within the folder and restart at 0 for each one: files of
    // 100, 50 and 30 bytes get 0, 100 and 150.
    uint32_t offset = 0;
    for (size_t i = folder.firstFile; i < folder.firstFile + folder.fileCount; i++) {
      const PayloadFile &file = files[i];
      uint8_t entry[kCabFileEntryFixed];
      PutU32(entry, (uint32_t)file.size);
      PutU32(entry + 4, offset);
      PutU16(entry + 8, (uint16_t)f);
      PutU16(entry + 10, file.dosDate);
      PutU16(entry + 12, file.dosTime);
      PutU16(entry + 14, file.attributes);
      table.insert(table.end(), entry, entry + sizeof entry);
      table.insert(table.end(), file.storedName.begin(), file.storedName.end());
      table.push_back(0);
      offset += (uint32_t)file.size;
    }
  }
  return table;
}
}  // namespace

// XORs little-endian 32-bit words into the seed, so one call's result can seed the next. The 1 to
// 3 bytes left over are packed with the first one highest: 01 02 03 adds 0x010203, not 0x030201.
uint32_t CabinetChecksum(const uint8_t *data, size_t n, uint32_t seed) {
  uint32_t sum = seed;
  for (size_t words = n / 4; words > 0; words--, data += 4) sum ^= GetU32(data);
  uint32_t last = 0;
  switch (n & 3) {
    case 3:
      last |= (uint32_t)*data++ << 16;
      [[fallthrough]];
    case 2:
      last |= (uint32_t)*data++ << 8;
      [[fallthrough]];
    case 1:
      last |= *data;
      break;
    default:
      break;
  }
  return sum ^ last;
}

uint64_t WriteCabinet(const CabinetPlan &plan, const std::vector<PayloadFile> &files,
                      const CabinetOptions &options, const PayloadBytes &read, CabinetSink &sink) {
  const uint32_t foldersAt = kCabHeaderSize;
  const uint32_t filesAt = foldersAt + kCabFolderEntrySize * (uint32_t)plan.folders.size();
  // Holds the space with zeros, since data offsets and the total size are known only after
  // compression.
  std::vector<uint8_t> head(filesAt, 0);
  sink.Append(head.data(), head.size());
  std::vector<uint8_t> table = FileTable(plan, files);
  sink.Append(table.data(), table.size());
  uint64_t at = head.size() + table.size();

  std::vector<BlockOut> out(kBatchBlocks);
  FolderBlocks blocks(options, out);
  std::unique_ptr<LzxCompressor> lzx;
  if (options.compression == Compression::kLzx)
    lzx = std::make_unique<LzxCompressor>(options.lzxWindowBits);
  for (size_t f = 0; f < plan.folders.size(); f++) {
    const FolderPlan &folder = plan.folders[f];
    uint8_t *entry = &head[foldersAt + kCabFolderEntrySize * f];
    // Taken before any of the folder's blocks are written, so it is the position of its first
    // block header.
    PutU32(entry, (uint32_t)at);
    PutU16(entry + 4, (uint16_t)folder.blocks());
    PutU16(entry + 6, FolderType(options));
    if (lzx) {
      at += WriteLzxFolder(*lzx, folder, files, options, read, sink);
      continue;
    }

    blocks.StartFolder();
    size_t have = 0;
    // Appends the blocks in order whichever thread finished first, and empties the run for the
    // next batch.
    auto flush = [&] {
      uint32_t count = blocks.Compress(have);
      for (uint32_t b = 0; b < count; b++) {
        sink.Append(out[b].bytes, kCabDataHeaderSize + out[b].size);
        at += kCabDataHeaderSize + out[b].size;
      }
      if (options.progress) options.progress(have);
      have = 0;
    };
    for (size_t i = folder.firstFile; i < folder.firstFile + folder.fileCount; i++) {
      for (uint64_t done = 0; done < files[i].size;) {
        // Files are packed back to back, so a block can hold the end of one and the start of the
        // next. The cap keeps the read inside the run.
        size_t n =
            (size_t)std::min<uint64_t>(files[i].size - done, FolderBlocks::kRunCapacity - have);
        read(i, done, blocks.run() + have, n);
        done += n;
        have += n;
        // Flushing only full runs keeps every block but the folder's last at 32768 bytes, as the
        // block count in the folder entry assumes.
        if (have == FolderBlocks::kRunCapacity) flush();
      }
    }
    // Writes the shorter final run; a folder of empty files has none and gets no blocks.
    if (have > 0) flush();
  }

  memcpy(&head[0], "MSCF", 4);
  // By now at has passed the last block, so it is the size of the whole cabinet.
  PutU32(&head[8], (uint32_t)at);
  PutU32(&head[16], filesAt);
  PutU16(&head[24], (uint16_t)kCabVersion);
  PutU16(&head[26], (uint16_t)plan.folders.size());
  PutU16(&head[28], (uint16_t)plan.fileCount);
  // Flags 0: no reserved areas, and no previous or next cabinet, so that every cabinet stands
  // on its own. Set ID and index 0 for the same reason.
  sink.Patch(0, head.data(), head.size());
  return at;
}
