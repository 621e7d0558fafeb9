/*
 * Finds the resource section of a PE image through its headers, passes its bytes to the tree
 * reader, and builds a new image around a rewritten section. Both directions walk the headers
 * first and then map the directory's RVA to a section; rebuilding adds stricter conditions on
 * where that section lies, because everything before it is copied unmoved. The checksum stands
 * apart as a running sum that is fed the file's bytes in order.
 */
#include "resource_section.h"

#include <fmt/format.h>

#include "package_format.h"
#include "platform/satchel_error.h"

namespace {
constexpr uint32_t kPeHeaderSize = 24;  // "PE\0\0" and the file header
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint16_t kPe32Magic = 0x10B, kPe32PlusMagic = 0x20B;
constexpr uint32_t kResourceDirectory = 2;
// Offsets in the optional header, the same in PE32 and PE32+.
constexpr uint32_t kSizeOfInitializedData = 8, kSectionAlignment = 32, kFileAlignment = 36,
                   kSizeOfImage = 56, kCheckSum = 64;

struct Section {
  uint32_t header;  // file offset of its section header
  uint32_t virtualSize, rva, rawSize, rawOffset;
};

// Where a PE image's headers put things; every offset checked against the image.
struct PeLayout {
  uint32_t optional = 0;
  // The count is the lower of what the header declares and what fits in the optional header, so an
  // entry with an index below it can be read.
  uint32_t directories = 0, directoryCount = 0;  // file offset of the data directory, entries
  std::vector<Section> sections;
};

[[noreturn]] void Bad(const std::string &what, const std::string &why) {
  throw SatchelError(kExitBadInput, fmt::format("{}: {}", what, why));
}

// False when the image has no PE header at all; throws when it has a damaged one.
bool ReadLayout(const std::vector<uint8_t> &image, const std::string &what, PeLayout *layout) {
  if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') return false;
  // Kept in 64 bits, so that adding the header size to an offset near 0xFFFFFFFF cannot wrap and
  // pass the check below.
  const uint64_t pe = GetU32(&image[0x3C]);
  if (pe + kPeHeaderSize > image.size() || GetU32(&image[pe]) != 0x00004550) return false;
  const uint32_t sectionCount = GetU16(&image[pe + 6]);
  const uint32_t optionalSize = GetU16(&image[pe + 20]);
  const uint64_t optional = pe + kPeHeaderSize;
  if (optional + optionalSize > image.size() || optionalSize < 2)
    Bad(what, "its optional header is cut short");
  const uint16_t magic = GetU16(&image[optional]);
  const uint32_t fixed = magic == kPe32Magic ? 96 : magic == kPe32PlusMagic ? 112 : 0;
  if (fixed == 0)
    Bad(what,
        fmt::format("its optional header has the magic {:#x}, neither PE32 nor PE32+", magic));
  if (optionalSize < fixed) Bad(what, "its optional header is cut short");
  layout->optional = (uint32_t)optional;
  layout->directories = (uint32_t)optional + fixed;
  // The number of directories is the last field of the fixed part, hence the 4 bytes back. A PE32
  // optional header of 224 bytes has room for (224 - 96) / 8 = 16 entries, whatever larger number
  // the field gives.
  layout->directoryCount =
      std::min<uint32_t>(GetU32(&image[optional + fixed - 4]), (optionalSize - fixed) / 8);
  const uint64_t table = optional + optionalSize;
  if (table + (uint64_t)sectionCount * kSectionHeaderSize > image.size())
    Bad(what, "its section table is cut short");
  for (uint32_t i = 0; i < sectionCount; i++) {
    const uint32_t at = (uint32_t)table + i * kSectionHeaderSize;
    layout->sections.push_back(Section{at, GetU32(&image[at + 8]), GetU32(&image[at + 12]),
                                       GetU32(&image[at + 16]), GetU32(&image[at + 20])});
  }
  return true;
}

// The section that holds the resource directory, or null when there is none.
const Section *ResourceSectionOf(const std::vector<uint8_t> &image, const PeLayout &layout,
                                 const std::string &what, uint32_t *rva) {
  if (layout.directoryCount <= kResourceDirectory) return nullptr;
  *rva = GetU32(&image[layout.directories + kResourceDirectory * 8]);
  if (*rva == 0) return nullptr;
  for (const Section &section : layout.sections) {
    // Either size can be the larger: raw data is padded to the file alignment, while a virtual
    // size can go on past what the file stores.
    const uint64_t extent = std::max(section.virtualSize, section.rawSize);
    if (*rva >= section.rva && *rva < section.rva + extent) return &section;
  }
  Bad(what, fmt::format("its resource directory (RVA {:#x}) lies in no section", *rva));
}

// Rounds n up to a multiple of to, which must not be 0.
uint64_t Align(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }
}  // namespace

std::optional<ResourceTree> ReadImageResources(const std::vector<uint8_t> &image,
                                               const std::string &what) {
  PeLayout layout;
  if (!ReadLayout(image, what, &layout)) return std::nullopt;
  uint32_t rva = 0;
  const Section *section = ResourceSectionOf(image, layout, what, &rva);
  if (!section) return std::nullopt;
  // The tree is read from the bytes the file holds; the rest of a longer virtual size is zeros.
  const uint64_t stored =
      std::min(section->virtualSize ? section->virtualSize : section->rawSize, section->rawSize);
  // The directory's distance into its section is the same in memory and in the file. With the
  // section at RVA 0x5000 and file offset 0x3000, a directory at RVA 0x5010 is read from 0x3010.
  const uint64_t start = (uint64_t)section->rawOffset + (rva - section->rva);
  const uint64_t end = (uint64_t)section->rawOffset + stored;
  // A directory in the part of the section that exists only in memory gives a start beyond end,
  // and the length passed below would wrap.
  if (end > image.size() || start > end)
    Bad(what, "its resource section runs past the end of the file");
  try {
    return ReadResourceTree(&image[start], (uint32_t)(end - start), rva);
  } catch (const SatchelError &e) {
    Bad(what, e.what());
  }
}

std::vector<uint8_t> WithResourceTree(const std::vector<uint8_t> &image, const ResourceTree &tree,
                                      const std::string &what) {
  PeLayout layout;
  if (!ReadLayout(image, what, &layout)) Bad(what, "it is no PE image");
  uint32_t rva = 0;
  const Section *found = ResourceSectionOf(image, layout, what, &rva);
  if (!found) Bad(what, "it has no resource section to rebuild");
  const Section section = *found;
  // The headers are copied and then patched: they must lie before the section that is replaced.
  const uint64_t headersEnd = (uint64_t)layout.sections.back().header + kSectionHeaderSize;
  if (headersEnd > section.rawOffset) Bad(what, "its resource section overlaps its headers");
  // Replacing the section whole would lose any bytes that stand before the directory.
  if (rva != section.rva)
    Bad(what,
        "its resource directory does not start its section, so the section cannot be "
        "rebuilt whole");
  for (const Section &other : layout.sections)
    if (other.header != section.header &&
        (other.rva > section.rva || other.rawOffset > section.rawOffset))
      Bad(what,
          "its resource section is not its last, so it cannot grow; link the resources "
          "last, after .reloc");
  // The output ends with the new section, so bytes behind the old one would be dropped without a
  // word.
  if ((uint64_t)section.rawOffset + section.rawSize != image.size())
    Bad(what, "its resource section does not end the image");

  const uint32_t fileAlignment = GetU32(&image[layout.optional + kFileAlignment]);
  const uint32_t sectionAlignment = GetU32(&image[layout.optional + kSectionAlignment]);
  // Both alignments are divisors in Align, so this has to come before the sizes are worked out.
  if (fileAlignment == 0 || sectionAlignment == 0)
    Bad(what, "its optional header gives an alignment of 0");
  std::vector<uint8_t> data = WriteResourceTree(tree, rva);
  // The virtual size is the exact length and the others are rounded up. For 0x1234 bytes at RVA
  // 0x5000, with alignments of 0x200 and 0x1000, the raw size is 0x1400 and the image size 0x7000.
  const uint32_t virtualSize = (uint32_t)data.size();
  const uint64_t rawSize = Align(data.size(), fileAlignment);
  const uint64_t imageSize = Align((uint64_t)rva + data.size(), sectionAlignment);
  if ((uint64_t)section.rawOffset + rawSize > 0xFFFFFFFFu || imageSize > 0xFFFFFFFFu)
    Bad(what, "the resources do not fit in a 32-bit image");
  data.resize(rawSize, 0);

  std::vector<uint8_t> out(image.begin(), image.begin() + section.rawOffset);
  out.insert(out.end(), data.begin(), data.end());
  PutU32(&out[section.header + 8], virtualSize);
  PutU32(&out[section.header + 16], (uint32_t)rawSize);
  // The second half of the directory entry is its size. The RVA in the first half stays, since the
  // section keeps its place.
  PutU32(&out[layout.directories + kResourceDirectory * 8 + 4], virtualSize);
  // The linker's sum of the initialised sections' raw sizes; nothing checks it, but it stays true.
  uint8_t *initialized = &out[layout.optional + kSizeOfInitializedData];
  // A field smaller than the old section's raw size is left alone, as the subtraction would wrap.
  if (GetU32(initialized) >= section.rawSize)
    PutU32(initialized, (uint32_t)(GetU32(initialized) - section.rawSize + rawSize));
  PutU32(&out[layout.optional + kSizeOfImage], (uint32_t)imageSize);
  return out;
}

uint32_t ChecksumOffset(const std::vector<uint8_t> &image) {
  PeLayout layout;
  try {
    if (!ReadLayout(image, "", &layout)) return 0;
  } catch (const SatchelError &) {
    return 0;
  }
  return layout.optional + kCheckSum;
}

void PeChecksum::Add(const uint8_t *bytes, size_t n) {
  size_t i = 0;
  // After an odd number of bytes, the first byte of this piece is the high half of a word whose
  // low half is already in the sum. Adding 01 02 03 and then 04 gives 0x0201 + 0x03 + 0x0400 =
  // 0x0604, the same as all four at once.
  if (n > 0 && (length_ & 1)) sum_ += (uint64_t)bytes[i++] << 8;
  for (; i + 1 < n; i += 2) sum_ += bytes[i] | (bytes[i + 1] << 8);
  if (i < n) sum_ += bytes[i];
  length_ += n;
}

uint32_t PeChecksum::Value() const {
  // Folding works on a copy, so more bytes can be added after a value was taken. A sum of 0x2FFFE
  // folds to 0x10000 and then to 1; the length is added after that and may carry the result past
  // 16 bits.
  uint64_t sum = sum_;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return (uint32_t)(sum + length_);
}
