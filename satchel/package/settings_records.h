// The settings records a package is built from, kept by tag.
#ifndef SATCHEL_SETTINGS_RECORDS_H
#define SATCHEL_SETTINGS_RECORDS_H

#include <stdint.h>

#include <map>
#include <vector>

// The package's code page as decimal digits ("932"), for satchel inspect and extract. The stub
// passes over a record of a tag that means nothing to it whole, so packages carry it without
// changing what they do; packages without it are in Windows-1252.
constexpr uint8_t kTagCodePage = 127;

// A tag with bit 7 set keeps value; any other tag keeps data (a text or a side file's bytes).
struct RecordContent {
  std::vector<uint8_t> data;
  uint8_t value = 0;
};

// One record per tag. std::map walks its keys in ascending order, so every package lists its
// records in tag order and the same settings always give the same block.
using SettingsRecords = std::map<uint8_t, RecordContent>;

#endif
