// Writes a package: the stub's PE image, the settings length, the scrambled settings block, then
// the segments back to back, each a cabinet made from the payload, enciphered when the package
// has a password.
#ifndef SATCHEL_PACKAGE_WRITER_H
#define SATCHEL_PACKAGE_WRITER_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "cabinet/cabinet_plan.h"
#include "cabinet/payload_file.h"
#include "platform/file_io.h"
#include "progress.h"
#include "settings_records.h"

// The most a package may hold: the stub reads its file size, offsets and segment sizes as 32 bits.
constexpr uint64_t kMaxPackageSize = 0xFFFFFFFFu;

struct PackageParts {
  std::vector<uint8_t> image;  // the stub's PE image, nothing appended
  SettingsRecords records;
  std::vector<PayloadFile> files;
  std::vector<CabinetPlan> cabinets;  // one per segment
  Compression compression = Compression::kMszip;
  // The LZX window's power of two, for Compression::kLzx.
  unsigned lzxWindowBits = kLzxMaxWindowBits;
  std::string password;  // enciphers every segment; empty for none
  unsigned threads = 1;
  // File offset of the image's CheckSum field, set over the whole package once it is written;
  // 0 leaves the field as the image has it.
  uint32_t checksumOffset = 0;
  // Tests only, and no command sets it: changes the payload bytes after their CRC-32 is taken
  // and before they are compressed, as a fault of the compressor would, to show that the
  // package's check catches it.
  std::function<void(size_t index, uint64_t offset, uint8_t *buffer, size_t n)> alterForTests;
};

// The package's size when no block shrinks (exact without compression). Throws SatchelError
// (kExitBadInput) for more than 255 segments or a record over 65535 bytes.
uint64_t WorstPackageSize(const PackageParts &parts);

// Writes the package into out (already open), checks it (package_check.h) and returns the
// segment sizes. Throws SatchelError: kExitBadInput when the package passes 4 GiB; kExitIoError
// when a payload file cannot be read or changes while it is read; kExitPackerFault when the
// package would not install every file as it was read.
// checkSeconds, when given, receives the seconds the check took.
std::vector<uint32_t> WritePackage(OutputFile &out, const PackageParts &parts, Progress &progress,
                                   double *checkSeconds = nullptr);

#endif
