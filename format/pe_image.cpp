/*
 * Finds the end of a PE image by following the DOS header to the file header and then walking the
 * section table, with every read going through a ByteSource. A buffer in memory takes the same
 * walk through MemorySource, whose reader clips at the buffer's end; ReadExact turns such a short
 * read into a failure.
 */
#include "pe_image.h"

#include <string.h>

#include "package_format.h"

namespace {
constexpr uint32_t kDosHeaderSize = 64, kLfanewOffset = 0x3C;
constexpr uint32_t kFileHeaderSize = 24;  // PE signature and IMAGE_FILE_HEADER
constexpr uint32_t kSectionHeaderSize = 40;

bool ReadExact(const ByteSource *source, uint32_t offset, uint8_t *buffer, uint32_t n) {
  return source->readAt(source->context, offset, buffer, n) == n;
}
}  // namespace

uint32_t PeImageEnd(const ByteSource *source) {
  uint8_t dos[kDosHeaderSize];
  if (!ReadExact(source, 0, dos, sizeof dos)) return 0;
  uint32_t lfanew = GetU32(dos + kLfanewOffset);
  uint8_t file[kFileHeaderSize];
  if (lfanew > 0xFFFFFFFFu - kFileHeaderSize || !ReadExact(source, lfanew, file, sizeof file))
    return 0;
  uint32_t sections = GetU16(file + 6);
  uint32_t optionalSize = GetU16(file + 20);
  if (sections == 0) return 0;
  // Offsets are 64-bit here so that a hostile header cannot wrap them into the file.
  uint64_t at = (uint64_t)lfanew + kFileHeaderSize + optionalSize;
  uint64_t end = 0;
  for (uint32_t i = 0; i < sections; i++, at += kSectionHeaderSize) {
    uint8_t header[kSectionHeaderSize];
    if (at > 0xFFFFFFFFu || !ReadExact(source, (uint32_t)at, header, sizeof header)) return 0;
    // Only the first section's file pointer counts; later sections add just their sizes: pointer
    // 0x400 with sizes 0x200 and 0x600 gives 0xC00.
    if (i == 0) end = GetU32(header + 20);
    end += GetU32(header + 16);
  }
  return end > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)end;
}

namespace {
uint32_t ReadMemory(void *context, uint32_t offset, void *out, uint32_t n) {
  const MemoryBytes *m = (const MemoryBytes *)context;
  if (offset >= m->size) return 0;
  // offset is below size here, so the subtraction cannot wrap.
  if (n > m->size - offset) n = m->size - offset;
  memcpy(out, m->bytes + offset, n);
  return n;
}
}  // namespace

ByteSource MemorySource(MemoryBytes *memory) { return ByteSource{memory, ReadMemory}; }

uint32_t PeImageEndOfBuffer(const uint8_t *bytes, uint32_t size) {
  MemoryBytes memory = {bytes, size};
  ByteSource source = MemorySource(&memory);
  return PeImageEnd(&source);
}
