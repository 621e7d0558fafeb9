// A file as a cabinet's file table lists it, as satchel reads a package's cabinets back.
#ifndef SATCHEL_CABINET_ENTRY_H
#define SATCHEL_CABINET_ENTRY_H

#include <stdint.h>

#include <string>

struct CabinetEntry {
  std::string storedName;  // the bytes of the cabinet: Windows-1252, or UTF-8 when flagged so
  bool utf8Name = false;   // attribute 0x80
  uint32_t size = 0;
  uint16_t dosDate = 0, dosTime = 0;
  uint16_t attributes = 0;
};

#endif
