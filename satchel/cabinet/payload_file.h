// One file of the payload, as it goes into a cabinet.
#ifndef SATCHEL_PAYLOAD_FILE_H
#define SATCHEL_PAYLOAD_FILE_H

#include <stdint.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct PayloadFile {
  std::filesystem::path source;  // where satchel reads it
  std::string storedName;        // Windows-1252 bytes, folder parts separated by backslashes
  std::string shownName;         // the same name in UTF-8 with slashes, for messages
  uint64_t size = 0;
  uint16_t dosDate = 0, dosTime = 0;  // last-write time, local time of the packing machine
  uint16_t attributes = 0;            // cabinet attribute bits (read-only 0x01, archive 0x20)
  uint64_t device = 0, inode = 0;     // which file it is, so that the output never replaces it
  // A file satchel makes itself (the uninstall list) has its bytes here instead of a source.
  std::shared_ptr<const std::vector<uint8_t>> content;
};

#endif
