#include "segment_cabinets.h"

#include <fmt/format.h>
#include <string.h>

#include <algorithm>

#include "package_format.h"
#include "platform/satchel_error.h"
#include "segment_cipher.h"

namespace {
constexpr uint32_t kCabinetHeader = 36;
// The codecs the stub's reader has: none, MSZIP, Quantum, LZX.
constexpr int kLastKnownCompression = MSCAB_COMP_LZX;

// Segment bytes, deciphered by their position in the segment as the stub deciphers them.
class SegmentStream : public MspackStream {
 public:
  SegmentStream(const PackageBytes &read, const SegmentPlace &place,
                const std::vector<uint8_t> &key, MspackStreams &streams)
      : read_(read), place_(place), key_(key), streams_(streams) {}
  int Read(void *buffer, int bytes) override {
    uint64_t left = position < place_.size ? place_.size - position : 0;
    uint32_t n = (uint32_t)std::min<uint64_t>(left, (uint64_t)bytes);
    try {
      n = read_(place_.offset + position, buffer, n);
    } catch (const SatchelError &e) {
      streams_.KeepError(e.what());
      return -1;
    }
    if (!key_.empty())
      TransformBuffer((uint8_t *)buffer, n, key_.data(), (uint32_t)key_.size(), position, 0);
    position += n;
    return (int)n;
  }
  uint64_t Size() const override { return place_.size; }

 private:
  const PackageBytes &read_;
  const SegmentPlace &place_;
  const std::vector<uint8_t> &key_;
  MspackStreams &streams_;
};

class FileStream : public MspackStream {
 public:
  FileStream(NativeFile &file, MspackStreams &streams) : file_(file), streams_(streams) {}
  int Write(const void *buffer, int bytes) override {
    if (std::error_code ec = file_.WriteAt(position, buffer, (size_t)bytes)) {
      streams_.KeepError(ec.message());
      return -1;
    }
    position += bytes;
    return bytes;
  }

 private:
  NativeFile &file_;
  MspackStreams &streams_;
};

class TakingStream : public MspackStream {
 public:
  explicit TakingStream(const ExtractedBytes &take) : take_(take) {}
  int Write(const void *buffer, int bytes) override {
    take_(static_cast<const uint8_t *>(buffer), (size_t)bytes);
    position += bytes;
    return bytes;
  }

 private:
  const ExtractedBytes &take_;
};

std::string SegmentName(uint32_t k) { return fmt::format("seg{}.cab", k); }

// CFFILE iFolder values of a file that spans cabinets.
constexpr uint16_t kFromPrevious = 0xFFFD, kIntoNext = 0xFFFE, kPreviousAndNext = 0xFFFF;
constexpr uint16_t kReservePresent = 0x0004;  // CFHEADER flag: reserve sizes follow the header

// The reserve each data block carries (cbCFData), 0 without the reserve flag.
uint8_t BlockReserveOf(const std::vector<uint8_t> &head) {
  // The reserve sizes sit in bytes 36 to 39, right behind the fixed header, with the per-block
  // size last. This is why callers read kCabinetHeader + 4 bytes.
  return head.size() >= 40 && (GetU16(&head[30]) & kReservePresent) ? head[39] : 0;
}

[[noreturn]] void Damaged(const std::string &why) { throw SatchelError(kExitDamagedPackage, why); }
}  // namespace

SegmentCabinets::SegmentCabinets(InputFile &package, const std::vector<SegmentPlace> &segments,
                                 const std::string &password)
    : SegmentCabinets([&package](uint64_t offset, void *buffer,
                                 uint32_t n) { return package.ReadAt(offset, buffer, n); },
                      segments, password) {}

SegmentCabinets::SegmentCabinets(PackageBytes read, const std::vector<SegmentPlace> &segments,
                                 const std::string &password)
    : read_(std::move(read)), segments_(segments) {
  if (!password.empty()) {
    uint8_t *key = MakeSegmentKey((const uint8_t *)password.data(), (uint32_t)password.size(),
                                  kSegmentKeyMask, kSegmentKeyMaskSize);
    key_.assign(key, key + password.size());
    free(key);
  }
  for (uint32_t k = 1; k <= segments.size(); k++) {
    names_.push_back(SegmentName(k));
    streams_.Add(names_.back(), [this, k](int mode) -> std::unique_ptr<MspackStream> {
      if (mode != MSPACK_SYS_OPEN_READ) return nullptr;
      return std::make_unique<SegmentStream>(read_, segments_[k - 1], key_, streams_);
    });
  }
  streams_.Add("output", [this](int mode) -> std::unique_ptr<MspackStream> {
    if (mode != MSPACK_SYS_OPEN_WRITE || !output_) return nullptr;
    return std::make_unique<FileStream>(*output_, streams_);
  });
  streams_.Add("memory", [this](int mode) -> std::unique_ptr<MspackStream> {
    if (mode != MSPACK_SYS_OPEN_WRITE || !memory_) return nullptr;
    return WritingMemory(memory_);
  });
  streams_.Add("taken", [this](int mode) -> std::unique_ptr<MspackStream> {
    if (mode != MSPACK_SYS_OPEN_WRITE || !take_) return nullptr;
    return std::make_unique<TakingStream>(*take_);
  });
  cabd_ = mspack_create_cab_decompressor(streams_.system());
  if (!cabd_) throw SatchelError(kExitIoError, "out of memory for the cabinet reader");
}

SegmentCabinets::~SegmentCabinets() {
  // The cabinet is closed through the decompressor, so it has to go first. Both go before
  // streams_, which is destroyed after this body and whose system they use.
  Close();
  mspack_destroy_cab_decompressor(cabd_);
}

std::vector<uint8_t> SegmentCabinets::ReadHead(uint32_t k, uint32_t n) {
  std::vector<uint8_t> head(n);
  SegmentStream probe(read_, segments_[k - 1], key_, streams_);
  int got = probe.Read(head.data(), (int)n);
  if (got < 0) throw SatchelError(kExitIoError, streams_.TakeError());
  head.resize((size_t)got);
  return head;
}

std::vector<CabinetEntry> SegmentCabinets::Open(uint32_t k) {
  // Taken before Close clears cab_. With no cabinet open the index becomes -2, and -2 + 1 = -1
  // matches no real set index.
  previousSetId_ = cab_ ? cab_->set_id : -1;
  previousSetIndex_ = cab_ ? cab_->set_index : -2;
  // The span end gathered while the last segment's files were checked becomes the limit for this
  // one, and gathering starts again from 0.
  spanEnd_ = nextSpanEnd_;
  nextSpanEnd_ = 0;
  Close();
  segment_ = k;
  // The stub's own test before the reader sees the segment: "MSCF" and version 1.3.
  std::vector<uint8_t> header = ReadHead(k, kCabinetHeader + 4);
  if (header.size() < kCabinetHeader || memcmp(header.data(), "MSCF", 4) != 0 || header[24] != 3 ||
      header[25] != 1)
    Damaged(fmt::format("segment {} is not a cabinet{}; the stub stops there (code 10)", k,
                        key_.empty() ? "" : " after deciphering"));
  // libmspack keeps the name's pointer to open the cabinet again when it extracts.
  cab_ = cabd_->open(cabd_, names_[k - 1].c_str());
  if (!cab_) {
    int error = cabd_->last_error(cabd_);
    std::string io = streams_.TakeError();
    // A kept stream error means the package could not be read, which is reported as an I/O error
    // and not as a damaged cabinet.
    if (!io.empty()) throw SatchelError(kExitIoError, io);
    Damaged(fmt::format("segment {}: the cabinet cannot be read: {}", k, MspackErrorText(error)));
  }
  // The file table as stored, for the iFolder values libmspack does not show.
  blockReserve_ = BlockReserveOf(header);
  const uint32_t tableAt = GetU32(&header[16]), count = GetU16(&header[28]);
  // Reads from the segment's start so that table offsets can be used as they stand, allowing 16
  // fixed bytes and 256 name bytes for each file. A table at 44 with 2 files asks for 44 + 2 * 272
  // = 588 bytes, cut to the segment's size.
  std::vector<uint8_t> table =
      ReadHead(k, (uint32_t)std::min<uint64_t>(segments_[k - 1].size,
                                               (uint64_t)tableAt + count * (16u + 256u)));
  for (uint32_t i = 0, at = tableAt; i < count && at + 16 < table.size(); i++) {
    uint16_t folder = GetU16(&table[at + 8]);
    continuesFromPrevious_ |= folder == kFromPrevious || folder == kPreviousAndNext;
    continuesIntoNext_ |= folder == kIntoNext || folder == kPreviousAndNext;
    // An entry is 16 fixed bytes, then the name up to its zero byte, which the last step passes.
    at += 16;
    while (at < table.size() && table[at] != 0) at++;
    at++;
  }
  std::vector<CabinetEntry> entries;
  for (mscabd_file *file = cab_->files; file; file = file->next) {
    // files_ and entries grow together, so the index of a returned entry is the i the other
    // methods take.
    files_.push_back(file);
    CabinetEntry entry;
    entry.storedName = file->filename;
    entry.utf8Name = (file->attribs & MSCAB_ATTRIB_UTF_NAME) != 0;
    entry.size = file->length;
    // Packs the date and time as DOS does: 2024-03-15 gives 44 << 9 | 3 << 5 | 15 = 0x586F, and
    // 13:45:30 gives 0x6DAF. Seconds are halved, so an odd second is lost.
    entry.dosDate = (uint16_t)(((file->date_y - 1980) << 9) | (file->date_m << 5) | file->date_d);
    entry.dosTime = (uint16_t)((file->time_h << 11) | (file->time_m << 5) | (file->time_s >> 1));
    entry.attributes = (uint16_t)file->attribs;
    entries.push_back(entry);
  }
  return entries;
}

// Call this before Extract for the same file, since a file that runs into the next cabinet can
// only expand once that cabinet has been joined here.
bool SegmentCabinets::CheckBeforeWriting(size_t i, const std::string &shown) {
  mscabd_file *file = files_.at(i);
  mscabd_folder *last = cab_->folders;
  while (last && last->next) last = last->next;
  // Where the file ends in its unpacked folder. If the last segment's files ran to 300000, a
  // continued file at 250000 with 50000 bytes ends within that span and is passed over.
  const uint64_t end = (uint64_t)file->offset + file->length;
  if (continuesFromPrevious_ && file->folder == cab_->folders) {
    // The segment before is the previous cabinet of this set, and the file one it ran on into
    // this one: it was written with that segment, as the stub writes it.
    if (previousSetId_ == cab_->set_id && previousSetIndex_ + 1 == cab_->set_index &&
        end <= spanEnd_) {
      // Carried on so that a file reaching into yet another cabinet is recognised there too.
      nextSpanEnd_ = std::max(nextSpanEnd_, end);
      return false;
    }
    Damaged(
        fmt::format("segment {}: {} continues from an earlier cabinet, which the stub does not "
                    "go back to; it stops there (code 307)",
                    segment_, shown));
  }
  // The folder that runs on into the next cabinet, taken before a join makes another one last.
  if (continuesIntoNext_ && !continuing_) continuing_ = last;
  if (file->folder == continuing_) nextSpanEnd_ = std::max(nextSpanEnd_, end);
  // Once joined, nextcab is set, so later files of the same folder do not join the cabinet again.
  if (continuesIntoNext_ && file->folder == last && !cab_->nextcab && cab_->nextname) {
    // The stub looks for the next cabinet of the set in its working folder, by the segment name
    // of the cabinet's index in the set plus 2, whatever name the cabinet gives.
    const uint32_t next = (uint32_t)cab_->set_index + 2;
    if (next < 1 || next > segments_.size())
      Damaged(
          fmt::format("segment {}: {} continues into cabinet {} of its set, which the package "
                      "does not hold; the stub stops there (code 301)",
                      segment_, shown, next));
    mscabd_cabinet *joined = cabd_->open(cabd_, names_[next - 1].c_str());
    if (!joined)
      Damaged(fmt::format("segment {}: {} continues into segment {}, which cannot be read: {}",
                          segment_, shown, next, MspackErrorText(cabd_->last_error(cabd_))));
    int code = 0;
    // The first test that fails picks the code, and append comes last because it changes both
    // cabinets.
    if (joined->set_id != cab_->set_id || joined->set_index != cab_->set_index + 1)
      code = 310;
    else if (BlockReserveOf(ReadHead(next, kCabinetHeader + 4)) != blockReserve_)
      code = 309;
    else if (cabd_->append(cabd_, cab_, joined) != MSPACK_ERR_OK)
      code = 310;
    if (code != 0) {
      // A cabinet that was not appended is not reached by closing cab_, so it is closed on its
      // own.
      cabd_->close(cabd_, joined);
      Damaged(
          fmt::format("segment {}: {} continues into segment {}, which is not the next "
                      "cabinet of its set{}; the stub stops there (code {})",
                      segment_, shown, next, code == 309 ? " (other reserve sizes)" : "", code));
    }
    // From here on the joined cabinet is closed with this one.
  }
  // The low four bits hold the method and the higher ones its parameters: LZX with a 21-bit window
  // is 0x1503, which gives 3.
  if ((file->folder->comp_type & 0x0F) > kLastKnownCompression)
    Damaged(
        fmt::format("segment {}: {} is compressed in a way no cabinet reader knows; the stub "
                    "stops there (code 306)",
                    segment_, shown));
  return true;
}

void SegmentCabinets::Extract(size_t i, NativeFile &out, const std::string &shown) {
  output_ = &out;
  int error = cabd_->extract(cabd_, files_.at(i), "output");
  // Cleared before the check, which may throw, so no pointer to the caller's file stays behind.
  output_ = nullptr;
  CheckExtracted(error, shown);
}

std::vector<uint8_t> SegmentCabinets::ExtractBytes(size_t i, const std::string &shown) {
  std::vector<uint8_t> bytes;
  memory_ = &bytes;
  int error = cabd_->extract(cabd_, files_.at(i), "memory");
  memory_ = nullptr;
  CheckExtracted(error, shown);
  return bytes;
}

void SegmentCabinets::ExtractInto(size_t i, const ExtractedBytes &take, const std::string &shown) {
  take_ = &take;
  int error = cabd_->extract(cabd_, files_.at(i), "taken");
  take_ = nullptr;
  CheckExtracted(error, shown);
}

void SegmentCabinets::CheckExtracted(int error, const std::string &shown) {
  if (error == MSPACK_ERR_OK) return;
  std::string io = streams_.TakeError();
  // A write failure names the file being written; other kept stream errors are passed on as they
  // are. With no kept text, the data themselves are at fault.
  if (error == MSPACK_ERR_WRITE && !io.empty())
    throw SatchelError(kExitIoError, fmt::format("{} cannot be written: {}", shown, io));
  if (!io.empty()) throw SatchelError(kExitIoError, io);
  Damaged(
      fmt::format("segment {}: {} does not expand: {}", segment_, shown, MspackErrorText(error)));
}

// Closing frees libmspack's file and folder records, so the pointers to them are dropped too.
// nextSpanEnd_ is left alone.
void SegmentCabinets::Close() {
  if (cab_) cabd_->close(cabd_, cab_);
  cab_ = nullptr;
  files_.clear();
  continuesFromPrevious_ = continuesIntoNext_ = false;
  continuing_ = nullptr;
}
