// A PE image's resource tree: the three levels Windows' loader walks (type, name, language) down
// to each resource's bytes, read from a resource section and written back as a whole section.
#ifndef SATCHEL_RESOURCE_TREE_H
#define SATCHEL_RESOURCE_TREE_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// Resource types of Windows (RT_*) that a package's own resources use.
constexpr uint16_t kResourceIcon = 3;
constexpr uint16_t kResourceGroupIcon = 14;
constexpr uint16_t kResourceVersion = 16;
constexpr uint16_t kResourceManifest = 24;

// English (United States), the language of every resource the stub carries.
constexpr uint16_t kLanguageEnglishUs = 0x0409;

// A type or a resource: a number, or a name (as "AVI" and "TPL" in the stub). Named keys come
// first, in the order of their UTF-16 code units, then numbered ones in ascending order: the order
// in which the loader's binary search expects a directory's entries.
struct ResourceKey {
  bool named = false;
  uint16_t id = 0;
  std::u16string name;

  static ResourceKey Id(uint16_t id) { return ResourceKey{false, id, {}}; }
  static ResourceKey Name(const std::u16string &name) { return ResourceKey{true, 0, name}; }
  bool operator<(const ResourceKey &other) const;
  bool operator==(const ResourceKey &other) const {
    return named == other.named && id == other.id && name == other.name;
  }
};

struct ResourceData {
  std::vector<uint8_t> bytes;
  uint32_t codePage = 0;  // as the data entry gives it; 0 for all of the stub's
  bool operator==(const ResourceData &other) const {
    return bytes == other.bytes && codePage == other.codePage;
  }
};

using ResourceLanguages = std::map<uint16_t, ResourceData>;
using ResourceNames = std::map<ResourceKey, ResourceLanguages>;
using ResourceTree = std::map<ResourceKey, ResourceNames>;

// "AVI" for a named key, "5" for a number; for messages and reports.
std::string KeyText(const ResourceKey &key);

// Reads the tree from a resource section's bytes, the section mapped at sectionRva. Every
// directory, name and data entry must lie within the section and be reached once, three levels
// deep. Throws SatchelError (kExitBadInput) with a message saying what is wrong, after "the
// resource tree ".
ResourceTree ReadResourceTree(const uint8_t *section, uint32_t size, uint32_t sectionRva);

// The section that holds tree when mapped at sectionRva: the directories breadth first, the data
// entries, the names, then the data, each at an 8-byte boundary. The same tree always gives the
// same bytes.
std::vector<uint8_t> WriteResourceTree(const ResourceTree &tree, uint32_t sectionRva);

#endif
