/*
 * Turns the bytes of an icon file into checked images and moves images into and out of a resource
 * tree. ParseIconFile walks the directory, bounds each entry's data and hands it to IconChecker,
 * which compares the image's own header with the entry and fills in missing planes and depth.
 * SetIcon stores the result without checking it again, so its images should come from
 * ParseIconFile. IconGroupOf goes the other way but reads only the group's directory.
 */
#include "icon_file.h"

#include <fmt/format.h>

#include <cstring>

#include "package_format.h"
#include "platform/satchel_error.h"

namespace {
// Both kinds of entry agree in their first 12 bytes. A file's entry then ends in a 4-byte data
// offset, a group's in a 2-byte resource id, hence 16 and 14.
constexpr uint32_t kIconHeader = 6, kIconEntry = 16, kGroupEntry = 14;
constexpr uint16_t kIconType = 1, kCursorType = 2;
constexpr uint32_t kBitmapHeader = 40;  // BITMAPINFOHEADER; the later V4 and V5 headers are longer
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kPngHeaderEnd =
    26;  // signature, IHDR length and type, width, height, depth, type

// The fields that a .ico's directory entry and a group's entry share: size, colours, depth.
IconImage EntryImage(const uint8_t *entry) {
  IconImage image;
  // A side has one byte in the entry, so 256 is stored as 0.
  image.width = entry[0] ? entry[0] : 256;
  image.height = entry[1] ? entry[1] : 256;
  image.colorCount = entry[2];
  image.planes = GetU16(entry + 4);
  image.bitCount = GetU16(entry + 6);
  return image;
}

// PNG stores its numbers with the highest byte first, unlike the icon directory and bitmap
// headers.
uint32_t GetBigU32(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Checks one image against its directory entry. It keeps references to the shown name and the
// image, so both must outlive it.
class IconChecker {
 public:
  IconChecker(const std::string &shown, unsigned index, const IconImage &image)
      : shown_(shown), index_(index), image_(image) {}

  // Never returns, so the code after each check can rely on what was checked.
  [[noreturn]] void Bad(const std::string &why) const {
    throw SatchelError(kExitBadInput, fmt::format("{}: image {} ({}x{}) {}", shown_, index_,
                                                  image_.width, image_.height, why));
  }

  // The limit is tested before the match, so an oversized image gets the more useful message. A
  // 512x512 image cannot state its size in a one-byte field and would otherwise be reported as a
  // mismatch.
  void CheckSize(uint64_t width, uint64_t height, const char *header) const {
    if (width > kMaxIconSide || height > kMaxIconSide)
      Bad(
          fmt::format("is {}x{} by its {}; at most {}x{} is taken, the largest icon Windows "
                      "draws",
                      width, height, header, kMaxIconSide, kMaxIconSide));
    if (width != image_.width || height != image_.height)
      Bad(fmt::format("is {}x{} by its {}, which does not match its directory entry", width, height,
                      header));
  }

  // A PNG image: its IHDR chunk gives the size and, where the entry leaves it out, the depth.
  void CheckPng(IconImage *image) const {
    const std::vector<uint8_t> &d = image->data;
    // The signature has already matched; the chunk's type follows it and a 4-byte length, at byte
    // 12. The size test also covers the depth and colour type at bytes 24 and 25.
    if (d.size() < kPngHeaderEnd || memcmp(&d[12], "IHDR", 4) != 0)
      Bad("is a PNG image without its header chunk");
    CheckSize(GetBigU32(&d[16]), GetBigU32(&d[20]), "PNG header");
    // Samples per pixel by PNG colour type; 0 marks types 1 and 5, which PNG does not define.
    // Depth 8 with type 6 (RGB and alpha) gives 8 * 4 = 32 bits per pixel.
    static const uint8_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    const uint8_t depth = d[24], colorType = d[25];
    if (colorType > 6 || kChannels[colorType] == 0) Bad("is a PNG image of no known colour type");
    if (image->planes == 0) image->planes = 1;
    if (image->bitCount == 0) image->bitCount = (uint16_t)(depth * kChannels[colorType]);
  }

  // A device-independent bitmap of twice the icon's height: the colours, then the AND mask.
  void CheckBitmap(IconImage *image) const {
    const std::vector<uint8_t> &d = image->data;
    // Data too short to hold the field counts as header size 0, which the next check refuses.
    const uint32_t headerSize = d.size() >= 4 ? GetU32(&d[0]) : 0;
    if (d.size() < kBitmapHeader || headerSize < kBitmapHeader || headerSize > d.size())
      Bad("is neither a PNG image nor a bitmap with its header");
    // Read as signed because a bitmap may give a negative height for rows stored from the top
    // down; such a bitmap is refused below.
    const int32_t width = (int32_t)GetU32(&d[4]), height = (int32_t)GetU32(&d[8]);
    const uint16_t planes = GetU16(&d[12]), bits = GetU16(&d[14]);
    const uint32_t compression = GetU32(&d[16]), colorsUsed = GetU32(&d[32]);
    if (width <= 0 || height <= 0 || height % 2 != 0)
      Bad(
          fmt::format("has a bitmap header of {}x{}; an icon's bitmap is as wide as the icon and "
                      "twice as high",
                      width, height));
    // Halved because the height counts the colours and the mask: a 32x32 icon has a 32x64 bitmap.
    CheckSize((uint64_t)width, (uint64_t)height / 2, "bitmap header");
    if (planes != 1 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
      Bad(fmt::format("has a bitmap of {} planes and {} bits per pixel", planes, bits));
    if (compression != kBiRgb && !(compression == kBiBitfields && (bits == 16 || bits == 32)))
      Bad(fmt::format("has a bitmap compressed with method {}, which icons do not use",
                      compression));
    if (bits <= 8 && colorsUsed > (1u << bits))
      Bad(fmt::format("has a palette of {} colours for {} bits per pixel", colorsUsed, bits));
    // Three 4-byte colour masks follow a 40-byte header; longer headers already contain them, so
    // nothing is added there.
    const uint64_t masks = compression == kBiBitfields && headerSize == kBitmapHeader ? 12 : 0;
    // Palette entries take 4 bytes, and a count of 0 means the full palette: 16 entries, or 64
    // bytes, at 4 bits per pixel.
    const uint64_t palette = bits <= 8 ? (colorsUsed ? colorsUsed : 1u << bits) * 4ull : 0;
    // Rows are padded to whole 32-bit units. At 32x32 and 4 bits, (128 + 31) / 32 * 4 is 16 bytes
    // a row, 512 in all.
    const uint64_t colourRows = ((uint64_t)image->width * bits + 31) / 32 * 4 * image->height;
    // The mask has one bit per pixel with the same padding: 4 bytes a row and 128 in all for
    // 32x32. With the header and palette the example needs 40 + 64 + 512 + 128 = 744 bytes.
    const uint64_t maskRows = ((uint64_t)image->width + 31) / 32 * 4 * image->height;
    const uint64_t needed = headerSize + masks + palette + colourRows + maskRows;
    // Only too little data is refused; extra bytes behind the mask are accepted and kept.
    if (needed > d.size())
      Bad(fmt::format("is a {}-bit bitmap that needs {} bytes, but its directory entry gives {}",
                      bits, needed, d.size()));
    // Values the directory entry does state are kept, even where the bitmap header differs.
    if (image->planes == 0) image->planes = planes;
    if (image->bitCount == 0) image->bitCount = bits;
  }

 private:
  const std::string &shown_;
  unsigned index_;
  const IconImage &image_;
};
}  // namespace

std::vector<IconImage> ParseIconFile(const std::vector<uint8_t> &bytes, const std::string &shown) {
  // Always throws, so each check below may assume that the earlier ones passed.
  auto bad = [&](const std::string &why) { throw SatchelError(kExitBadInput, shown + ": " + why); };
  if (bytes.size() < kIconHeader)
    bad(fmt::format("{} bytes are too short for an icon file", bytes.size()));
  const uint16_t type = GetU16(&bytes[2]), count = GetU16(&bytes[4]);
  if (GetU16(&bytes[0]) == 0 && type == kCursorType) bad("is a cursor file, not an icon file");
  if (GetU16(&bytes[0]) != 0 || type != kIconType)
    bad("is no icon file: it does not start with an icon directory (0, 1)");
  if (count == 0) bad("holds no images");
  if (count > kMaxIconImages)
    bad(fmt::format("holds {} images; at most {} are taken", count, kMaxIconImages));
  // Image data can start here at the earliest: with 2 images, at 6 + 2 * 16 = 38.
  const uint64_t directoryEnd = kIconHeader + (uint64_t)count * kIconEntry;
  if (directoryEnd > bytes.size())
    bad(fmt::format("its directory of {} images is cut short ({} bytes in the file)", count,
                    bytes.size()));
  std::vector<IconImage> images;
  for (unsigned i = 0; i < count; i++) {
    const uint8_t *entry = &bytes[kIconHeader + i * kIconEntry];
    IconImage image = EntryImage(entry);
    const uint32_t size = GetU32(entry + 8), offset = GetU32(entry + 12);
    IconChecker check(shown, i + 1, image);
    if (size == 0) check.Bad("is empty");
    // The sum is taken in 64 bits, as offset and size near 4 GiB would wrap in 32 and seem to fit.
    if (offset < directoryEnd || (uint64_t)offset + size > bytes.size())
      check.Bad(
          fmt::format("lies at offset {} with {} bytes, outside the image data of the file "
                      "(bytes {} to {})",
                      offset, size, directoryEnd, bytes.size()));
    image.data.assign(bytes.begin() + offset, bytes.begin() + offset + size);
    // The size test comes first so that memcmp does not read past a tiny image. Data without the
    // signature is treated as a bitmap.
    image.png = size >= sizeof kPngSignature && memcmp(&image.data[0], kPngSignature, 8) == 0;
    if (image.png)
      check.CheckPng(&image);
    else
      check.CheckBitmap(&image);
    images.push_back(std::move(image));
  }
  return images;
}

void SetIcon(ResourceTree &tree, const std::vector<IconImage> &images) {
  // Both types are removed whole. Otherwise replacing five images by three would leave the old
  // images 4 and 5 in the package.
  tree.erase(ResourceKey::Id(kResourceIcon));
  tree.erase(ResourceKey::Id(kResourceGroupIcon));
  // Filled with zeros, which leaves the reserved fields right: the first two bytes and the fourth
  // byte of each entry.
  std::vector<uint8_t> group(kIconHeader + images.size() * kGroupEntry, 0);
  PutU16(&group[2], kIconType);
  PutU16(&group[4], (uint16_t)images.size());
  for (size_t i = 0; i < images.size(); i++) {
    const IconImage &image = images[i];
    const uint16_t id = (uint16_t)(i + 1);
    tree[ResourceKey::Id(kResourceIcon)][ResourceKey::Id(id)][kLanguageEnglishUs].bytes =
        image.data;
    uint8_t *entry = &group[kIconHeader + i * kGroupEntry];
    entry[0] = (uint8_t)image.width;  // 256 is stored as 0
    entry[1] = (uint8_t)image.height;
    entry[2] = image.colorCount;
    PutU16(entry + 4, image.planes);
    PutU16(entry + 6, image.bitCount);
    PutU32(entry + 8, (uint32_t)image.data.size());
    // Must equal the id the image was stored under above, since Windows finds the image of an
    // entry by this number.
    PutU16(entry + 12, id);
  }
  tree[ResourceKey::Id(kResourceGroupIcon)][ResourceKey::Id(1)][kLanguageEnglishUs].bytes = group;
}

std::vector<IconImage> IconGroupOf(const ResourceTree &tree) {
  auto groups = tree.find(ResourceKey::Id(kResourceGroupIcon));
  // Each level is tested for being empty before its first element is used. The result is the first
  // group in the tree's order, in its first language.
  if (groups == tree.end() || groups->second.empty() || groups->second.begin()->second.empty())
    return {};
  const std::vector<uint8_t> &group = groups->second.begin()->second.begin()->second.bytes;
  if (group.size() < kIconHeader) return {};
  const uint16_t count = GetU16(&group[4]);
  // A group cut short gives no images at all rather than a partial list.
  if (group.size() < kIconHeader + (size_t)count * kGroupEntry) return {};
  std::vector<IconImage> images;
  // Only the directory fields are filled: data stays empty and png stays false, whatever the
  // stored image is.
  for (unsigned i = 0; i < count; i++)
    images.push_back(EntryImage(&group[kIconHeader + i * kGroupEntry]));
  return images;
}
