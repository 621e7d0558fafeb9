/*
 * Builds a complete PNG in memory and writes it out in one go. The rows are prefixed with their
 * filter bytes and compressed with zlib, then wrapped into chunks behind the file signature.
 */
#include "png_file.h"

#include <zlib.h>

#include <cstdio>

namespace {

void PutBigEndian32(std::vector<uint8_t> &out, uint32_t value) {
  // Highest byte first: 258 is stored as 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A chunk is its length, its type, its data, and a CRC over type and data.
void AppendChunk(std::vector<uint8_t> &png, const char type[4], const std::vector<uint8_t> &data) {
  PutBigEndian32(png, static_cast<uint32_t>(data.size()));
  // Marks where the CRC starts, since the length field before it is not covered.
  size_t typeAt = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  uLong crc = crc32(0L, png.data() + typeAt, static_cast<uInt>(png.size() - typeAt));
  PutBigEndian32(png, static_cast<uint32_t>(crc));
}

}  // namespace

std::string WritePng(const std::string &path, int width, int height,
                     const std::vector<uint8_t> &rgb) {
  const size_t stride = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((stride + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    // With width 2 the stride is 6, so each row takes 7 bytes in raw.
    raw.insert(raw.end(), rgb.begin() + y * stride, rgb.begin() + (y + 1) * stride);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) !=
      Z_OK) {
    return "zlib compress failed";
  }
  // compress2 has replaced the upper bound with the real size; the unused tail must not reach
  // IDAT.
  packed.resize(packedSize);

  std::vector<uint8_t> header;
  PutBigEndian32(header, static_cast<uint32_t>(width));
  PutBigEndian32(header, static_cast<uint32_t>(height));
  header.insert(header.end(),
                {8, 2, 0, 0, 0});  // depth 8, colour type RGB, deflate, filter, no interlace

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", {});

  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return "cannot write " + path;
  bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose comes first so that the file is closed even after a short write; its flush can fail
  // too.
  written = std::fclose(file) == 0 && written;
  return written ? "" : "cannot write " + path;
}
