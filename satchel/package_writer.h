// Writes a package: the stub's PE image, the settings length, the scrambled settings block, then
// the segments back to back.
#ifndef SATCHEL_PACKAGE_WRITER_H
#define SATCHEL_PACKAGE_WRITER_H

#include <stdint.h>

#include <ostream>
#include <vector>

#include "settings_records.h"

struct PackageParts {
  std::vector<uint8_t> image;                  // the stub's PE image, nothing appended
  SettingsRecords records;
  std::vector<std::vector<uint8_t>> segments;  // written in this order; sizes go in the block
};

// Throws SatchelError (kExitBadInput) when the package would not fit the format: more than 255
// segments, a record over 65535 bytes, or a file of 4 GiB or more (the stub reads 32-bit sizes).
void WritePackage(std::ostream &out, const PackageParts &parts);

#endif
