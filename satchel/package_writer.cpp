/*
 * Writes the parts of a package front to back in one pass, without seeking. The segment sizes are
 * gathered first because the settings block, which goes out ahead of the segments, is built from
 * them. The size checks come before the first write, so input refused there leaves the stream
 * untouched.
 */
#include "package_writer.h"

#include <fmt/format.h>

#include "package_format.h"
#include "satchel_error.h"
#include "scramble.h"
#include "settings_writer.h"

namespace {
void WriteBytes(std::ostream &out, const std::vector<uint8_t> &bytes) {
  out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}
}  // namespace

void WritePackage(std::ostream &out, const PackageParts &parts) {
  // The stub takes the file size, every offset and every segment size as 32 bits.
  uint64_t total = 0;
  std::vector<uint32_t> sizes;
  for (const std::vector<uint8_t> &segment : parts.segments) {
    // Without this check the cast below would drop the high bits: 0x100000005 bytes would be
    // recorded as 5.
    if (segment.size() > 0xFFFFFFFFu)
      throw SatchelError(kExitBadInput, "a segment of 4 GiB or more does not fit a package");
    sizes.push_back((uint32_t)segment.size());
    total += segment.size();
  }
  std::vector<uint8_t> block = BuildSettingsBlock(parts.records, sizes);
  total += parts.image.size() + 4 + block.size();
  if (total > 0xFFFFFFFFu)
    throw SatchelError(kExitBadInput,
                       fmt::format("the package would have {} bytes; a package must stay under "
                                   "4 GiB",
                                   total));

  uint8_t length[4];
  PutU32(length, (uint32_t)block.size());
  // Scrambled in place once its length is stored, so the length itself goes out unscrambled.
  ScrambleBlock(block.data(), (uint32_t)block.size());

  WriteBytes(out, parts.image);
  out.write(reinterpret_cast<const char *>(length), sizeof length);
  WriteBytes(out, block);
  for (const std::vector<uint8_t> &segment : parts.segments) WriteBytes(out, segment);
}
