// A package's own icon: the images of a .ico file, stored as Windows' icon resources (one RT_ICON
// per image and the RT_GROUP_ICON that lists them), which Explorer shows for the file.
#ifndef SATCHEL_ICON_FILE_H
#define SATCHEL_ICON_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "resource_tree.h"

// Limits of what is taken: Windows draws no icon larger than 256x256, and a .ico of all the usual
// sizes and depths takes well under 1 MiB.
constexpr uint64_t kMaxIconFileSize = 4 << 20;
constexpr unsigned kMaxIconImages = 64;
constexpr unsigned kMaxIconSide = 256;

// One image, with the directory fields Windows picks an image by.
struct IconImage {
  unsigned width = 0, height = 0;  // in pixels, 1..256
  uint8_t colorCount = 0;          // as the .ico gives it (0 for 256 colours or more)
  uint16_t planes = 0, bitCount = 0;
  bool png =
      false;  // a PNG image (Windows Vista and later) rather than a device-independent bitmap
  std::vector<uint8_t> data;
};

// The images of a .ico file's bytes, each checked against its directory entry. Throws
// SatchelError (kExitBadInput) "<shown>: ..." for a header that is no icon's, no images, more
// than kMaxIconImages, an image outside the file, or an image whose own header disagrees with
// its entry or is larger than 256x256.
std::vector<IconImage> ParseIconFile(const std::vector<uint8_t> &bytes, const std::string &shown);

// Replaces every icon and icon group of tree by images: RT_ICON 1..n and RT_GROUP_ICON 1.
void SetIcon(ResourceTree &tree, const std::vector<IconImage> &images);

// The images that the tree's first icon group lists (the one Explorer shows), as that group's
// directory gives them; empty when there is none or it is too short to read.
std::vector<IconImage> IconGroupOf(const ResourceTree &tree);

#endif
