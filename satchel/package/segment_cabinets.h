// The cabinets of a package's segments, read by libmspack straight out of the package file and,
// for a package with a password, deciphered as they are read (the stub deciphers a copy of each
// segment in place; the bytes come out the same).
#ifndef SATCHEL_SEGMENT_CABINETS_H
#define SATCHEL_SEGMENT_CABINETS_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cabinet/cabinet_entry.h"
#include "cabinet/mspack_streams.h"
#include "package_reader.h"
#include "platform/file_io.h"

// Reads up to n bytes of the package at offset; returns the count read (short only at its end).
// Throws SatchelError when the file cannot be read.
using PackageBytes = std::function<uint32_t(uint64_t offset, void *buffer, uint32_t n)>;
// Takes the next bytes of a file being extracted.
using ExtractedBytes = std::function<void(const uint8_t *data, size_t n)>;

class SegmentCabinets {
 public:
  // password: the bytes that decipher the segments, "" when they are stored as they are.
  SegmentCabinets(InputFile &package, const std::vector<SegmentPlace> &segments,
                  const std::string &password);
  SegmentCabinets(PackageBytes read, const std::vector<SegmentPlace> &segments,
                  const std::string &password);
  ~SegmentCabinets();
  SegmentCabinets(const SegmentCabinets &) = delete;
  SegmentCabinets &operator=(const SegmentCabinets &) = delete;

  // Opens segment k (counted from 1) as the stub does and returns its files in stored order.
  // Throws SatchelError (kExitDamagedPackage) naming the stub's code when the segment is no
  // cabinet of version 1.3 (10) or its headers cannot be read (301 ..).
  std::vector<CabinetEntry> Open(uint32_t k);
  // Whether the stub stops at file i of the open cabinet before it writes anything (code 307:
  // the file's folder continues from an earlier cabinet that is not the segment before; 306:
  // unknown compression); throws SatchelError (kExitDamagedPackage) then. False for a file
  // continued from the segment before, which was written with that segment, as the stub passes
  // it over. When the file's folder continues into the next cabinet of a set, that cabinet is
  // joined first, as the stub joins it: the segment whose number is the cabinet's index in its
  // set plus 2.
  bool CheckBeforeWriting(size_t i, const std::string &shown);
  // Writes file i of the open cabinet into out. Throws SatchelError: kExitDamagedPackage when
  // the data do not expand, kExitIoError when out cannot be written.
  void Extract(size_t i, NativeFile &out, const std::string &shown);
  // The same into memory, for a small file satchel reads itself (the uninstall list).
  std::vector<uint8_t> ExtractBytes(size_t i, const std::string &shown);
  // The same, handing each piece to take as it comes.
  void ExtractInto(size_t i, const ExtractedBytes &take, const std::string &shown);
  void Close();

 private:
  PackageBytes read_;
  const std::vector<SegmentPlace> &segments_;
  std::vector<uint8_t> key_;
  std::vector<std::string> names_;  // by segment; libmspack holds pointers to them
  MspackStreams streams_;
  mscab_decompressor *cabd_ = nullptr;
  mscabd_cabinet *cab_ = nullptr;
  uint32_t segment_ = 0;
  std::vector<mscabd_file *> files_;
  // Which folders of the open cabinet the file table ties to a neighbour of the set: the first
  // one when a file continues from the previous cabinet, the last one when a file continues
  // into the next.
  bool continuesFromPrevious_ = false, continuesIntoNext_ = false;
  uint8_t blockReserve_ = 0;  // per-block reserve bytes: the cabinets of a set must agree
  // The set and index of the cabinet of the segment opened before (index -2 for none), and
  // where in its folder the last file that ran on into the next cabinet ends: of the segment
  // before, and of the open one.
  int32_t previousSetId_ = -1, previousSetIndex_ = -2;
  uint64_t spanEnd_ = 0, nextSpanEnd_ = 0;
  mscabd_folder *continuing_ = nullptr;
  std::vector<uint8_t> ReadHead(uint32_t k, uint32_t n);
  NativeFile *output_ = nullptr;
  std::vector<uint8_t> *memory_ = nullptr;
  const ExtractedBytes *take_ = nullptr;
  // Throws for an extraction that ended with libmspack's error.
  void CheckExtracted(int error, const std::string &shown);
};

#endif
