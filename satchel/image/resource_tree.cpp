/*
 * Turns the bytes of a resource section into nested maps of type, name and language, and such maps
 * back into a section. The reader walks down from offset 0 and checks each range before it reads
 * there; the first thing out of place ends the walk with an exception. The writer adds up the size
 * of each area first, then fills the areas through running offsets, visiting the tree in the same
 * order each time. The maps' key order gives the written directories their sorting.
 */
#include "resource_tree.h"

#include <fmt/format.h>

#include <set>

#include "package_format.h"
#include "platform/satchel_error.h"
#include "platform/utf16_text.h"

namespace {
constexpr uint32_t kDirectoryHeader = 16, kEntrySize = 8, kDataEntrySize = 16;
// In an entry's first field this bit marks the offset of a name, in its second the offset of a
// directory.
constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kDataAlignment = 8;
// A section larger than this is no resource section satchel writes: icons are limited far below.
constexpr uint64_t kMaxSectionSize = 0x40000000u;

const char *const kLevelNames[] = {"type", "resource", "language"};

[[noreturn]] void Bad(const std::string &why) {
  throw SatchelError(kExitBadInput, "the resource tree " + why);
}

uint64_t Align(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

struct Entry {
  ResourceKey key;
  uint32_t target;  // high bit set: a directory below; clear: a data entry
};

// Reads one section once, since reached_ keeps what the walk has seen. Directories, names and data
// entries are found by their offset from section_, but the resource bytes by RVA, for which rva_
// is the address of the section's first byte.
class TreeReader {
 public:
  TreeReader(const uint8_t *section, uint32_t size, uint32_t rva)
      : section_(section), size_(size), rva_(rva) {}

  ResourceTree Read() {
    ResourceTree tree;
    for (const Entry &type : Directory(0, 0, "")) {
      std::string typePath = KeyText(type.key);
      // The type is entered before its directory is read, so a type without resources still
      // appears in the tree with an empty map. The same holds for a name without languages.
      ResourceNames &names = tree[type.key];
      for (const Entry &name : Directory(Below(type, typePath), 1, typePath)) {
        std::string namePath = typePath + "/" + KeyText(name.key);
        ResourceLanguages &languages = names[name.key];
        for (const Entry &language : Directory(Below(name, namePath), 2, namePath)) {
          std::string path = namePath + "/" + KeyText(language.key);
          if (language.target & kHighBit)
            Bad(fmt::format("goes deeper than three levels at {}", path));
          languages[language.key.id] = Data(language.target, path);
        }
      }
    }
    return tree;
  }

 private:
  void Need(uint64_t offset, uint64_t n, const std::string &what) const {
    // The first test keeps size_ - offset from wrapping in the second. In a section of 100 bytes,
    // 8 bytes at offset 96 fail because only 4 are left.
    if (offset > size_ || n > size_ - offset)
      Bad(fmt::format("has {} at offset {} ({} bytes) past the end of the section ({} bytes)", what,
                      offset, n, size_));
  }

  void Once(uint32_t offset, const std::string &what) {
    // Directories and data entries share this one set. Without it, many entries could point at the
    // same directory and a small section would unfold into a very large tree.
    if (!reached_.insert(offset).second)
      Bad(fmt::format("reaches {} at offset {} twice", what, offset));
  }

  uint32_t Below(const Entry &entry, const std::string &path) const {
    if (!(entry.target & kHighBit))
      Bad(fmt::format("has data where a directory belongs, at {}", path));
    return entry.target & ~kHighBit;
  }

  ResourceKey KeyOf(uint32_t field, int level, const std::string &path) const {
    if (!(field & kHighBit)) {
      // The key holds 16 bits, so a larger number would be cut down and could pass for another
      // resource.
      if (field > 0xFFFF)
        Bad(fmt::format("has the {} number {} at {}, more than 16 bits", kLevelNames[level], field,
                        path.empty() ? "the top" : path));
      return ResourceKey::Id((uint16_t)field);
    }
    if (level == 2) Bad(fmt::format("names a language at {}; languages are numbers", path));
    uint32_t offset = field & ~kHighBit;
    // A name is a 16-bit count followed by that many UTF-16 units, without a terminator. The count
    // itself must be inside the section before it can say how much more to check.
    Need(offset, 2, "a name");
    uint32_t length = GetU16(section_ + offset);
    Need((uint64_t)offset + 2, (uint64_t)length * 2, "a name");
    std::u16string name;
    for (uint32_t i = 0; i < length; i++) name += (char16_t)GetU16(section_ + offset + 2 + 2 * i);
    return ResourceKey::Name(name);
  }

  std::vector<Entry> Directory(uint32_t offset, int level, const std::string &path) {
    std::string what =
        fmt::format("the {} directory{}{}", kLevelNames[level], path.empty() ? "" : " of ", path);
    Once(offset, what);
    Need(offset, kDirectoryHeader, what);
    // Named and numbered entries are counted separately in the header. Only the sum is used, as
    // each entry's own high bit tells which kind it is.
    const uint32_t count = GetU16(section_ + offset + 12) + GetU16(section_ + offset + 14);
    Need((uint64_t)offset + kDirectoryHeader, (uint64_t)count * kEntrySize, what);
    std::vector<Entry> entries;
    std::set<ResourceKey> keys;
    for (uint32_t i = 0; i < count; i++) {
      const uint8_t *at = section_ + offset + kDirectoryHeader + i * kEntrySize;
      Entry entry{KeyOf(GetU32(at), level, path), GetU32(at + 4)};
      // A repeated key would be merged into the earlier one or replace its data in the map. The
      // order of the entries is not checked, because the maps sort them anyway.
      if (!keys.insert(entry.key).second)
        Bad(fmt::format("lists the {} {} twice in {}", kLevelNames[level], KeyText(entry.key),
                        what));
      entries.push_back(entry);
    }
    return entries;
  }

  ResourceData Data(uint32_t offset, const std::string &path) {
    std::string what = "the data entry of " + path;
    Once(offset, what);
    Need(offset, kDataEntrySize, what);
    const uint8_t *at = section_ + offset;
    const uint32_t rva = GetU32(at), size = GetU32(at + 4);
    // The lower bound is tested first so that rva - rva_ cannot wrap. For a section at RVA 0x5000,
    // data at 0x5120 starts at offset 0x120, and that offset plus the size may reach size_ but not
    // pass it.
    if (rva < rva_ || (uint64_t)rva - rva_ + size > size_)
      Bad(
          fmt::format("has the data of {} ({} bytes at RVA {:#x}) outside the resource section "
                      "(RVA {:#x}, {} bytes)",
                      path, size, rva, rva_, size_));
    ResourceData data;
    data.bytes.assign(section_ + (rva - rva_), section_ + (rva - rva_) + size);
    data.codePage = GetU32(at + 8);
    return data;
  }

  const uint8_t *section_;
  uint32_t size_, rva_;
  std::set<uint32_t> reached_;
};

// The two overloads let PutDirectoryHeader take the maps of all three levels, although languages
// are keyed by a plain number.
bool IsNamed(const ResourceKey &key) { return key.named; }
bool IsNamed(uint16_t) { return false; }  // a language

// Writes the two entry counts and leaves the rest of the header at the zeros out_ was filled with.
// Named keys sort first in the maps, so entries put in map order match the counts: the named ones,
// then the numbered. Layout has already refused a map whose size would not fit in 16 bits.
template <typename Map>
void PutDirectoryHeader(uint8_t *at, const Map &map) {
  uint16_t named = 0;
  for (const auto &item : map) named += IsNamed(item.first);
  PutU16(at + 12, named);
  PutU16(at + 14, (uint16_t)(map.size() - named));
}

uint64_t DirectorySize(size_t entries) { return kDirectoryHeader + (uint64_t)entries * kEntrySize; }

uint64_t NameSize(const ResourceKey &key) {
  return key.named ? 2 + 2 * (uint64_t)key.name.size() : 0;
}

// Writes the section in three passes over the tree, so that each level's directories lie
// together: the root, every type directory, every resource directory.
class TreeWriter {
 public:
  TreeWriter(const ResourceTree &tree, uint32_t rva) : tree_(tree), rva_(rva) {}

  std::vector<uint8_t> Write() {
    // Must come first: it sets the length of out_ and the offsets from which PutEntry and PutData
    // start.
    Layout();
    out_.assign(end_, 0);
    // Runs on through the first two passes, handing each directory its place before that directory
    // is written. The places are kept in map order, so a later pass finds them again with a simple
    // counter.
    uint64_t nextDirectory = DirectorySize(tree_.size());
    std::vector<uint64_t> typeDirectories, nameDirectories;
    PutDirectoryHeader(&out_[0], tree_);
    uint64_t slot = kDirectoryHeader;
    for (const auto &[type, names] : tree_) {
      PutEntry(slot, type, kHighBit | (uint32_t)nextDirectory);
      typeDirectories.push_back(nextDirectory);
      nextDirectory += DirectorySize(names.size());
    }
    size_t t = 0;
    for (const auto &[type, names] : tree_) {
      PutDirectoryHeader(&out_[typeDirectories[t]], names);
      slot = typeDirectories[t++] + kDirectoryHeader;
      for (const auto &[name, languages] : names) {
        PutEntry(slot, name, kHighBit | (uint32_t)nextDirectory);
        nameDirectories.push_back(nextDirectory);
        nextDirectory += DirectorySize(languages.size());
      }
    }
    size_t n = 0;
    for (const auto &[type, names] : tree_) {
      for (const auto &[name, languages] : names) {
        PutDirectoryHeader(&out_[nameDirectories[n]], languages);
        slot = nameDirectories[n++] + kDirectoryHeader;
        for (const auto &[language, data] : languages) {
          // The high bit stays clear because the target is a data entry. PutEntry has to come
          // before PutData, which moves nextEntry_ on to the next one.
          PutEntry(slot, ResourceKey::Id(language), (uint32_t)nextEntry_);
          PutData(data);
        }
      }
    }
    // A member is not moved on return by itself. The writer is spent after this.
    return std::move(out_);
  }

 private:
  [[noreturn]] static void TooMany() {
    throw SatchelError(kExitBadInput, "a resource directory would have more than 65535 entries");
  }

  void Layout() {
    if (tree_.size() > 0xFFFF) TooMany();
    uint64_t directories = DirectorySize(tree_.size()), entries = 0, names = 0, data = 0;
    for (const auto &[type, byName] : tree_) {
      if (byName.size() > 0xFFFF) TooMany();
      directories += DirectorySize(byName.size());
      names += NameSize(type);
      for (const auto &[name, languages] : byName) {
        if (languages.size() > 0xFFFF) TooMany();
        directories += DirectorySize(languages.size());
        names += NameSize(name);
        entries += languages.size();
        for (const auto &language : languages)
          data += Align(language.second.bytes.size(), kDataAlignment);
      }
    }
    // The areas follow one another without gaps, except for the alignment before the data. One
    // type with one numbered resource in one language takes three directories of 24 bytes, so its
    // data entry is at 72 and its data at 88; with 10 bytes of data the section ends at 104.
    nextEntry_ = directories;
    nextName_ = directories + entries * kDataEntrySize;
    nextData_ = Align(nextName_ + names, kDataAlignment);
    end_ = nextData_ + data;
    // The limit also keeps every offset below kHighBit, so the casts to 32 bits lose nothing and
    // no offset can be mistaken for a flag.
    if (end_ > kMaxSectionSize)
      throw SatchelError(
          kExitBadInput,
          fmt::format("the resources would take {} bytes; at most {} fit", end_, kMaxSectionSize));
  }

  // Writes the directory entry at slot (and moves slot on) for key, its name in the name area
  // when it has one.
  void PutEntry(uint64_t &slot, const ResourceKey &key, uint32_t target) {
    uint32_t field = key.id;
    if (key.named) {
      field = kHighBit | (uint32_t)nextName_;
      PutU16(&out_[nextName_], (uint16_t)key.name.size());
      for (size_t i = 0; i < key.name.size(); i++)
        PutU16(&out_[nextName_ + 2 + 2 * i], key.name[i]);
      nextName_ += NameSize(key);
    }
    PutU32(&out_[slot], field);
    PutU32(&out_[slot + 4], target);
    slot += kEntrySize;
  }

  void PutData(const ResourceData &data) {
    uint8_t *entry = &out_[nextEntry_];
    // Unlike the offsets in directory entries, this is an RVA, so the section must be mapped at
    // the rva_ it was written for.
    PutU32(entry, rva_ + (uint32_t)nextData_);
    PutU32(entry + 4, (uint32_t)data.bytes.size());
    PutU32(entry + 8, data.codePage);
    std::copy(data.bytes.begin(), data.bytes.end(), out_.begin() + nextData_);
    nextEntry_ += kDataEntrySize;
    // Advances by the padded size, just as Layout counted it; the padding keeps its zeros.
    nextData_ += Align(data.bytes.size(), kDataAlignment);
  }

  // Held by reference: the tree must outlive the writer and stay unchanged between the passes.
  const ResourceTree &tree_;
  uint32_t rva_;
  std::vector<uint8_t> out_;
  uint64_t nextEntry_ = 0, nextName_ = 0, nextData_ = 0, end_ = 0;
};
}  // namespace

bool ResourceKey::operator<(const ResourceKey &other) const {
  if (named != other.named) return named;
  return named ? name < other.name : id < other.id;
}

std::string KeyText(const ResourceKey &key) {
  return key.named ? "\"" + Utf16ToUtf8(key.name) + "\"" : std::to_string(key.id);
}

ResourceTree ReadResourceTree(const uint8_t *section, uint32_t size, uint32_t sectionRva) {
  return TreeReader(section, size, sectionRva).Read();
}

std::vector<uint8_t> WriteResourceTree(const ResourceTree &tree, uint32_t sectionRva) {
  return TreeWriter(tree, sectionRva).Write();
}
