// The unscrambled settings block: header, segment table and records.
#ifndef SATCHEL_SETTINGS_WRITER_H
#define SATCHEL_SETTINGS_WRITER_H

#include <stdint.h>

#include <vector>

#include "settings_records.h"

// Throws SatchelError (kExitBadInput) for more than 255 segments or a record over 65535 bytes.
std::vector<uint8_t> BuildSettingsBlock(const SettingsRecords &records,
                                        const std::vector<uint32_t> &segmentSizes);

#endif
