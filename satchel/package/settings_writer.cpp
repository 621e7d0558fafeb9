/*
 * Builds the settings block in two passes over the same writers, the first to measure and the
 * second to fill a buffer of exactly that size. Limits are checked before either pass.
 */
#include "settings_writer.h"

#include <fmt/format.h>

#include "package_format.h"
#include "platform/satchel_error.h"
#include "settings_block.h"

namespace {
uint32_t PutRecord(uint8_t *out, uint32_t capacity, uint8_t tag, const RecordContent &content) {
  // The tag alone decides which member of content is stored; the other is ignored.
  if (tag & kByteRecordBit) return PutByteRecord(out, capacity, tag, content.value);
  return PutDataRecord(out, capacity, tag, content.data.data(), (uint32_t)content.data.size());
}
}  // namespace

std::vector<uint8_t> BuildSettingsBlock(const SettingsRecords &records,
                                        const std::vector<uint32_t> &segmentSizes) {
  if (segmentSizes.size() > kMaxSegments)
    throw SatchelError(kExitBadInput, fmt::format("a package holds at most {} segments, not {}",
                                                  kMaxSegments, segmentSizes.size()));
  for (const auto &[tag, content] : records)
    if (!(tag & kByteRecordBit) && content.data.size() > kMaxRecordData)
      throw SatchelError(kExitBadInput,
                         fmt::format("the {} record has {} bytes; at most {} fit",
                                     RecordNameOf(tag), content.data.size(), kMaxRecordData));

  // First pass measures, second writes: the format's writers take a null buffer to measure.
  const uint32_t count = (uint32_t)segmentSizes.size();
  // The sum fits 32 bits: at most 128 tags lack bit 7, and 128 * 65535 is about 8.4 million bytes.
  uint32_t size = PutBlockHeader(nullptr, 0, segmentSizes.data(), count);
  for (const auto &[tag, content] : records) size += PutRecord(nullptr, 0, tag, content);

  std::vector<uint8_t> block(size);
  uint32_t at = PutBlockHeader(block.data(), size, segmentSizes.data(), count);
  // at is both the bytes written so far and the next record's place, so size - at is the room
  // left.
  for (const auto &[tag, content] : records)
    at += PutRecord(block.data() + at, size - at, tag, content);
  return block;
}
