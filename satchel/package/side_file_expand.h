// Side files as the stub unpacks them: SZDD data expanded (here by libmspack's SZDD decoder, on
// Windows by the LZ routines, which read the same format), anything else taken as it is.
#ifndef SATCHEL_SIDE_FILE_EXPAND_H
#define SATCHEL_SIDE_FILE_EXPAND_H

#include <stdint.h>

#include <string>
#include <vector>

struct ExpandedSideFile {
  bool szdd = false;           // the record held SZDD data
  std::vector<uint8_t> bytes;  // what the stub works with
  std::string error;           // why SZDD data did not expand; bytes are empty then
};

ExpandedSideFile ExpandSideFileData(const std::vector<uint8_t> &data);

#endif
