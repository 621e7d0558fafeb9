/*
 * Reads cabinets straight out of the package by giving libmspack named streams in place of files
 * on disk. The constructor registers a stream for each segment and one for output; Open then
 * checks and lists a segment, and Extract expands one listed file by its index. With a password,
 * bytes are deciphered as they are read. The reader reports only error numbers, so the streams
 * keep the text of a failure in streams_, and Open and Extract turn it into a SatchelError.
 */
#include "segment_cabinets.h"

#include <fmt/format.h>
#include <string.h>

#include <algorithm>

#include "package_format.h"
#include "satchel_error.h"
#include "segment_cipher.h"

namespace {
constexpr uint32_t kCabinetHeader = 36;
// The codecs the stub's reader has: none, MSZIP, Quantum, LZX.
constexpr int kLastKnownCompression = MSCAB_COMP_LZX;

// Segment bytes, deciphered by their position in the segment as the stub deciphers them.
class SegmentStream : public MspackStream {
 public:
  SegmentStream(InputFile &package, const SegmentPlace &place, const std::vector<uint8_t> &key,
                MspackStreams &streams)
      : package_(package), place_(place), key_(key), streams_(streams) {}
  int Read(void *buffer, int bytes) override {
    // A read at or past the segment's end gives 0 bytes and never runs into the next segment: with
    // size 100 and position 90, a request for 36 bytes gives 10.
    uint64_t left = position < place_.size ? place_.size - position : 0;
    uint32_t n = (uint32_t)std::min<uint64_t>(left, (uint64_t)bytes);
    try {
      n = package_.ReadAt(place_.offset + position, buffer, n);
    } catch (const SatchelError &e) {
      // The caller is C code that exceptions must not cross, so the text is kept and -1 returned.
      streams_.KeepError(e.what());
      return -1;
    }
    // The cipher needs the position where this read began, so it runs before position advances; a
    // read after a seek then deciphers correctly.
    if (!key_.empty())
      TransformBuffer((uint8_t *)buffer, n, key_.data(), (uint32_t)key_.size(), position, 0);
    position += n;
    return (int)n;
  }
  uint64_t Size() const override { return place_.size; }

 private:
  InputFile &package_;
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

std::string SegmentName(uint32_t k) { return fmt::format("seg{}.cab", k); }

[[noreturn]] void Damaged(const std::string &why) { throw SatchelError(kExitDamagedPackage, why); }
}  // namespace

SegmentCabinets::SegmentCabinets(InputFile &package, const std::vector<SegmentPlace> &segments,
                                 const std::string &password)
    : package_(package), segments_(segments) {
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
      return std::make_unique<SegmentStream>(package_, segments_[k - 1], key_, streams_);
    });
  }
  // Opening the output works only while Extract has set output_. The name is fixed, so names
  // stored in a cabinet never choose where bytes go.
  streams_.Add("output", [this](int mode) -> std::unique_ptr<MspackStream> {
    if (mode != MSPACK_SYS_OPEN_WRITE || !output_) return nullptr;
    return std::make_unique<FileStream>(*output_, streams_);
  });
  cabd_ = mspack_create_cab_decompressor(streams_.system());
  if (!cabd_) throw SatchelError(kExitIoError, "out of memory for the cabinet reader");
}

SegmentCabinets::~SegmentCabinets() {
  Close();
  mspack_destroy_cab_decompressor(cabd_);
}

std::vector<CabinetEntry> SegmentCabinets::Open(uint32_t k) {
  // Indexes from an earlier Open end here. If this one throws, files_ stays empty and Extract
  // refuses every index.
  Close();
  segment_ = k;
  // The stub's own test before the reader sees the segment: "MSCF" and version 1.3.
  uint8_t header[kCabinetHeader] = {};
  SegmentStream probe(package_, segments_[k - 1], key_, streams_);
  int got = probe.Read(header, sizeof header);
  if (got < 0) throw SatchelError(kExitIoError, streams_.TakeError());
  if (got < (int)kCabinetHeader || memcmp(header, "MSCF", 4) != 0 || header[24] != 3 ||
      header[25] != 1)
    Damaged(fmt::format("segment {} is not a cabinet{}; the stub stops there (code 10)", k,
                        key_.empty() ? "" : " after deciphering"));
  // libmspack keeps the name's pointer to open the cabinet again when it extracts.
  cab_ = cabd_->open(cabd_, names_[k - 1].c_str());
  if (!cab_) {
    int error = cabd_->last_error(cabd_);
    // A failed package read also reaches the reader as a mere error number, so a kept text is
    // checked first and reported as an I/O error, not as damage.
    std::string io = streams_.TakeError();
    if (!io.empty()) throw SatchelError(kExitIoError, io);
    Damaged(fmt::format("segment {}: the cabinet cannot be read: {}", k, MspackErrorText(error)));
  }
  std::vector<CabinetEntry> entries;
  for (mscabd_file *file = cab_->files; file; file = file->next) {
    // Pushed in step with entries, so an index into the returned list is also the index Extract
    // takes.
    files_.push_back(file);
    CabinetEntry entry;
    entry.storedName = file->filename;
    entry.utf8Name = (file->attribs & MSCAB_ATTRIB_UTF_NAME) != 0;
    entry.size = file->length;
    // Packs the DOS date with years counted from 1980: 15 March 2024 gives 44, 3 and 15, or
    // 0x586F. The time below stores seconds halved, so 13:45:30 becomes 0x6DAF.
    entry.dosDate = (uint16_t)(((file->date_y - 1980) << 9) | (file->date_m << 5) | file->date_d);
    entry.dosTime = (uint16_t)((file->time_h << 11) | (file->time_m << 5) | (file->time_s >> 1));
    entry.attributes = (uint16_t)file->attribs;
    entries.push_back(entry);
  }
  return entries;
}

void SegmentCabinets::Extract(size_t i, NativeFile &out, const std::string &shown) {
  mscabd_file *file = files_.at(i);
  // The low four bits hold the method and higher bits its parameters: 0x1503 is LZX (3) with a
  // window of 21 bits.
  if ((file->folder->comp_type & 0x0F) > kLastKnownCompression)
    Damaged(fmt::format("segment {}: {} is compressed in a way no cabinet reader knows; the stub "
                        "stops there (code 306)",
                        segment_, shown));
  output_ = &out;
  int error = cabd_->extract(cabd_, file, "output");
  // Cleared before any throw below, so no pointer to the caller's file outlives the call.
  output_ = nullptr;
  if (error == MSPACK_ERR_OK) return;
  std::string io = streams_.TakeError();
  // A write error means the kept text came from the output file, so the message names it;
  // otherwise the text came from reading the package.
  if (error == MSPACK_ERR_WRITE && !io.empty())
    throw SatchelError(kExitIoError, fmt::format("{} cannot be written: {}", shown, io));
  if (!io.empty()) throw SatchelError(kExitIoError, io);
  Damaged(fmt::format("segment {}: {} does not expand: {}{}", segment_, shown, MspackErrorText(error),
                      file->folder && cab_->flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB)
                          ? " (it belongs to a set of cabinets, which satchel extract does not follow)"
                          : ""));
}

// Closing frees the records files_ points to, so both are reset together; a repeated call does
// nothing.
void SegmentCabinets::Close() {
  if (cab_) cabd_->close(cabd_, cab_);
  cab_ = nullptr;
  files_.clear();
}
