// Small files the format tests build on: the headers of a PE image and cabinets.
#ifndef SATCHEL_TESTS_FORMAT_FIXTURES_H
#define SATCHEL_TESTS_FORMAT_FIXTURES_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "package_format.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

struct Section {
  uint32_t pointerToRawData, sizeOfRawData;
};

// Just the headers of a PE file: DOS header, PE signature, file header, optional header and
// section table. The raw data need not be there; only the table is read.
inline Bytes MakePe(const std::vector<Section> &sections, uint32_t lfanew = 0x80,
                    uint16_t optionalSize = 0xE0) {
  Bytes pe(lfanew + 24 + optionalSize + 40 * sections.size(), 0);
  pe[0] = 'M';
  pe[1] = 'Z';
  PutU32(&pe[0x3C], lfanew);
  uint8_t *file = &pe[lfanew];
  file[0] = 'P';
  file[1] = 'E';
  PutU16(file + 4, 0x14C);  // i386
  PutU16(file + 6, (uint16_t)sections.size());
  PutU16(file + 20, optionalSize);
  for (uint32_t i = 0; i < optionalSize; i++) file[24 + i] = 0xEE;  // must be skipped, not read
  uint8_t *table = file + 24 + optionalSize;
  for (size_t i = 0; i < sections.size(); i++) {
    uint8_t *s = table + 40 * i;
    s[0] = '.';
    s[1] = (uint8_t)('a' + i);
    PutU32(s + 8, 0x5000);                       // VirtualSize: not part of the sum
    PutU32(s + 12, 0x1000 * (uint32_t)(i + 1));  // VirtualAddress
    PutU32(s + 16, sections[i].sizeOfRawData);
    PutU32(s + 20, sections[i].pointerToRawData);
  }
  return pe;
}

struct Entry {
  uint32_t size;
  std::string name;
};

// A cabinet header and file table; `gap` bytes lie between the two, as coffFiles allows.
inline Bytes MakeCabinet(const std::vector<Entry> &entries, uint32_t gap = 0) {
  Bytes cab(36 + gap, 0x77);
  memcpy(cab.data(), "MSCF", 4);
  PutU32(&cab[4], 0);
  PutU32(&cab[16], 36 + gap);  // coffFiles
  PutU32(&cab[20], 0);
  cab[24] = 3;  // version 1.3
  cab[25] = 1;
  PutU16(&cab[26], 1);  // cFolders
  PutU16(&cab[28], (uint16_t)entries.size());
  PutU16(&cab[30], 0);
  for (const Entry &e : entries) {
    uint8_t fixed[16] = {};
    PutU32(fixed, e.size);
    PutU32(fixed + 4, 0xDEADBEEF);  // uoffFolderStart, date, time: not part of the sum
    cab.insert(cab.end(), fixed, fixed + 16);
    cab.insert(cab.end(), e.name.begin(), e.name.end());
    cab.push_back(0);
  }
  PutU32(&cab[8], (uint32_t)cab.size());
  return cab;
}

// Made by gcab 1.5 (three stored files: a.txt 5 bytes, sub\b.txt 12 bytes, empty.dat 0 bytes;
// cabextract -l lists the same sizes).
inline const Bytes kGcabCabinet = {
    0x4d, 0x53, 0x43, 0x46, 0x00, 0x00, 0x00, 0x00, 0x8f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x2c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x76, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x94, 0x5d, 0x98, 0x0d, 0x20, 0x00, 0x61, 0x2e, 0x74, 0x78,
    0x74, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x94, 0x5d, 0x98, 0x0d,
    0x20, 0x00, 0x73, 0x75, 0x62, 0x5c, 0x62, 0x2e, 0x74, 0x78, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x94, 0x5d, 0x98, 0x0d, 0x20, 0x00, 0x65, 0x6d, 0x70, 0x74,
    0x79, 0x2e, 0x64, 0x61, 0x74, 0x00, 0x6b, 0x1e, 0x1b, 0x4c, 0x11, 0x00, 0x11, 0x00, 0x68, 0x65,
    0x6c, 0x6c, 0x6f, 0x74, 0x77, 0x65, 0x6c, 0x76, 0x65, 0x20, 0x62, 0x79, 0x74, 0x65, 0x73,
};

}  // namespace fixtures

#endif
