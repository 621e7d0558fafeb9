// The resource section of a PE image: found through the resource entry of the data directory,
// read as a tree, and written back whole when it is the image's last section, so that only the
// image's end moves. Also the PE checksum, which covers the whole file.
#ifndef SATCHEL_RESOURCE_SECTION_H
#define SATCHEL_RESOURCE_SECTION_H

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "resource_tree.h"

// The resource tree of a PE32 or PE32+ image, or nothing when it has no resource directory.
// Throws SatchelError (kExitBadInput), the message starting with what ("the stub 'x.exe'"), when
// the headers are cut short, the directory lies in no section, or the tree is damaged.
std::optional<ResourceTree> ReadImageResources(const std::vector<uint8_t> &image,
                                               const std::string &what);

// The image with its resource section replaced by one that holds tree: the section header's
// virtual and raw sizes (raw padded to the file alignment), the resource entry of the data
// directory, SizeOfInitializedData and SizeOfImage follow the new size. The section must start
// with the resource directory and be the image's last, in memory and in the file, ending where the
// image ends: throws SatchelError (kExitBadInput) naming what otherwise. The checksum is left
// as it is: it covers the whole package, known only once it is written.
std::vector<uint8_t> WithResourceTree(const std::vector<uint8_t> &image, const ResourceTree &tree,
                                      const std::string &what);

// File offset of the optional header's CheckSum field, or 0 when the image has no PE header.
uint32_t ChecksumOffset(const std::vector<uint8_t> &image);

// The PE checksum, as Windows' CheckSumMappedFile computes it: the file's 16-bit little-endian
// words summed with the carries folded back in, plus the file's length. Bytes come in order,
// in pieces of any length; the CheckSum field itself must read as zero.
class PeChecksum {
 public:
  void Add(const uint8_t *bytes, size_t n);
  uint32_t Value() const;

 private:
  uint64_t sum_ = 0, length_ = 0;
};

#endif
