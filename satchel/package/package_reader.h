// Reads what a package file holds: where the PE image ends, the settings block and its records,
// and where each segment lies. Of the segments only their cabinets' headers and file lists are
// read.
#ifndef SATCHEL_PACKAGE_READER_H
#define SATCHEL_PACKAGE_READER_H

#include <stdint.h>

#include <filesystem>
#include <vector>

#include "image/package_resources.h"

struct SegmentPlace {
  uint32_t size;
  uint64_t offset;  // in the package file
  // What the cabinet's list of files says, when the segment is a cabinet as stored (not
  // enciphered): its file count and the sizes of its files added up.
  bool cabinet = false;
  uint32_t files = 0;
  uint64_t expandedSize = 0;
  bool deciphered = false;  // read with the password (inspect --password-file)
};

struct RecordRead {
  uint8_t tag;
  uint8_t value;              // tags with bit 7 set
  std::vector<uint8_t> data;  // the other tags
  uint32_t recordSize;        // bytes the record takes in the block, tag included
};

struct PackageContents {
  uint64_t fileSize;
  uint32_t imageEnd;        // E
  uint32_t settingsLength;  // L
  std::vector<SegmentPlace> segments;
  uint64_t segmentsEnd;             // just past the last segment; E + 4 + L when there are none
  std::vector<RecordRead> records;  // in block order
  ResourceReport resources;         // the image's icon, version details and execution level
};

// Throws SatchelError: kExitIoError when the file cannot be read; kExitNotAPackage when it is no
// PE image, nothing follows the image, or what follows does not start with the block signature
// (as far as the file holds it); kExitDamagedPackage when the appended data is cut short or a
// record or segment runs past its end. The segments that are cabinets as stored are opened by
// libmspack as the stub opens them, and their files counted from its list.
PackageContents ReadPackage(const std::filesystem::path &path);

#endif
