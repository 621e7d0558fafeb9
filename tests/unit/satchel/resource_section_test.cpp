// The resource section as satchel rebuilds it: a tree written and read back, the PE headers that
// follow a rebuilt section, the checksum, and damaged trees refused with a message, never a crash.
#include "image/resource_section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "image/resource_tree.h"
#include "package_format.h"
#include "platform/satchel_error.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Writes a small resource tree into section bytes, damages those bytes or wraps them in a PE
// image, and checks what the reader and the rebuild make of them. SampleTree() is the common
// input; Walk finds offsets in its written form so that a case can overwrite one exact field, and
// Refusal() turns the reader's exception into text to search. SampleImage() puts the same section
// at the end of a minimal PE32 file for the rebuild tests. The offsets hold because both use this
// one base RVA and because writing a tree twice gives the same bytes. The checksum test stands
// apart and needs no tree.
constexpr uint32_t kRsrcRva = 0x3000;

// Seven is odd, so the pattern repeats only after 256 bytes and a shifted or truncated copy does
// not compare equal by chance. Filled(3, 6) is 6, 13, 20.
Bytes Filled(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = (uint8_t)(seed + i * 7);
  return b;
}

// A tree like the stub's: named types before numbered ones, several resources and languages.
ResourceTree SampleTree() {
  ResourceTree tree;
  tree[ResourceKey::Name(u"AVI")][ResourceKey::Id(102)][0x409].bytes = Filled(301, 1);
  tree[ResourceKey::Name(u"TPL")][ResourceKey::Id(106)][0x409].bytes = Filled(17, 2);
  tree[ResourceKey::Id(5)][ResourceKey::Id(1000)][0x409].bytes = Filled(40, 3);
  tree[ResourceKey::Id(5)][ResourceKey::Name(u"PAGE")][0x407] = {Filled(9, 4), 1252};
  tree[ResourceKey::Id(6)][ResourceKey::Id(1)][0x409].bytes = Filled(64, 5);
  // A second language under the same name, added after 0x409 although its number is lower. It
  // makes seven data entries out of six names, the count the tests rely on.
  tree[ResourceKey::Id(6)][ResourceKey::Id(1)][0x407].bytes = Filled(3, 6);
  tree[ResourceKey::Id(24)][ResourceKey::Id(1)][0x409].bytes = Filled(100, 7);
  return tree;
}

// Gives the reader's message, or "accepted" when it throws nothing. No expected message occurs in
// that word, so a damaged tree that gets through fails the substring search. An exception of
// another type is not caught and fails the test.
std::string Refusal(const Bytes &section) {
  try {
    ReadResourceTree(section.data(), (uint32_t)section.size(), kRsrcRva);
  } catch (const SatchelError &e) {
    EXPECT_EQ(e.code(), kExitBadInput);
    return e.what();
  }
  return "accepted";
}

// Offsets in the section of SampleTree(), found by walking it as the loader does.
struct Walk {
  // Written afresh for each Walk, so the damage of one case cannot reach the next.
  Bytes section = WriteResourceTree(SampleTree(), kRsrcRva);
  // A directory has a 16-byte header followed by entries of 8 bytes, so the root's third entry is
  // at 0 + 16 + 8 * 2 = 32.
  uint32_t Entry(uint32_t directory, uint32_t i) const { return directory + 16 + 8 * i; }
  // The second word of an entry holds an offset, and its high bit says that a directory is there.
  // Masking the bit lets this serve the upper levels and the language entries alike.
  uint32_t Target(uint32_t entry) const { return GetU32(&section[entry + 4]) & 0x7FFFFFFFu; }
  // Named and numbered entries are counted in separate fields but lie in one run, named first. For
  // the root this is 2 + 3 = 5.
  uint32_t Count(uint32_t directory) const {
    return GetU16(&section[directory + 12]) + GetU16(&section[directory + 14]);
  }
  // The data entries' offsets, three levels down.
  std::vector<uint32_t> DataEntries() const {
    // Follows counts and offsets without bounds checks, so it is meant for a section as the writer
    // left it, not after damage.
    std::vector<uint32_t> out;
    for (uint32_t t = 0; t < Count(0); t++) {
      uint32_t type = Target(Entry(0, t));
      for (uint32_t n = 0; n < Count(type); n++) {
        uint32_t name = Target(Entry(type, n));
        for (uint32_t l = 0; l < Count(name); l++) out.push_back(Target(Entry(name, l)));
      }
    }
    return out;
  }
};

TEST(ResourceTree, WrittenAndReadBackTheSameWithNamedEntriesFirst) {
  const ResourceTree tree = SampleTree();
  const Bytes section = WriteResourceTree(tree, kRsrcRva);
  // Walk relies on this too: its offsets come from its own copy of the section and are applied to
  // this one below.
  EXPECT_EQ(section, WriteResourceTree(tree, kRsrcRva)) << "the same tree, the same bytes";
  EXPECT_EQ(ReadResourceTree(section.data(), (uint32_t)section.size(), kRsrcRva), tree);
  // The root lists the two named types, then the three numbered ones, as the loader expects.
  EXPECT_EQ(GetU16(&section[12]), 2);
  EXPECT_EQ(GetU16(&section[14]), 3);
  // The high bit in an entry's first word marks an offset to a name; a numbered entry has the
  // number itself there.
  EXPECT_TRUE(GetU32(&section[16]) & 0x80000000u) << "the first entry is named";
  EXPECT_EQ(GetU32(&section[16 + 2 * 8]), 5u) << "then RT_DIALOG";
  // Every data entry's RVA is in the section and 8-byte aligned.
  const std::vector<uint32_t> entries = Walk().DataEntries();
  EXPECT_EQ(entries.size(), 7u);
  for (uint32_t entry : entries) {
    const uint32_t rva = GetU32(&section[entry]);
    // The base 0x3000 is itself a multiple of 8, so an aligned RVA also means an aligned offset in
    // the section.
    EXPECT_EQ(rva % 8, 0u);
    EXPECT_LE(rva - kRsrcRva + GetU32(&section[entry + 4]), section.size());
  }
}

TEST(ResourceTree, DamagedTreesAreRefusedWithWhatIsWrong) {
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas in the table must not capture; whatever they need
    // comes from the Walk.
    void (*damage)(Walk &w);
    const char *message;
  };
  // The root's entries are AVI, TPL, 5, 6 and 24, so Entry(0, 2) is type 5 and Entry(0, 3) is type
  // 6. Each case alters a single field, which leaves one reason for the refusal.
  const Case cases[] = {
      {"a root of 0xFFFF entries", [](Walk &w) { PutU16(&w.section[14], 0xFFFF); },
       "past the end of the section"},
      {"a type directory that points back at the root",
       [](Walk &w) { PutU32(&w.section[w.Entry(0, 2) + 4], 0x80000000u); }, "twice"},
      {"two types sharing one directory",
       [](Walk &w) {
         // Copies the whole word with its directory bit. There is no cycle here, so a check
         // against the parents alone would miss it.
         PutU32(&w.section[w.Entry(0, 3) + 4], GetU32(&w.section[w.Entry(0, 2) + 4]));
       },
       "twice"},
      {"a type entry that points at data",
       [](Walk &w) { PutU32(&w.section[w.Entry(0, 2) + 4], w.Target(w.Entry(0, 2))); },
       "data where a directory belongs"},
      {"a language entry that points at a directory",
       [](Walk &w) {
         // Two steps down from AVI, through its resource 102, to the directory that lists the
         // languages.
         uint32_t name = w.Target(w.Entry(w.Target(w.Entry(0, 0)), 0));
         // TPL's directory is a real one, so only its place on a fourth level is wrong.
         PutU32(&w.section[w.Entry(name, 0) + 4], 0x80000000u | w.Target(w.Entry(0, 1)));
       },
       "deeper than three levels"},
      {"data outside the section",
       [](Walk &w) {
         uint32_t name = w.Target(w.Entry(w.Target(w.Entry(0, 0)), 0));
         uint32_t data = w.Target(w.Entry(name, 0));
         // The start is still inside, 4 bytes before the end, but the resource is 301 bytes long.
         // Checking the start without the length would let it pass.
         PutU32(&w.section[data], kRsrcRva + (uint32_t)w.section.size() - 4);
       },
       "outside the resource section"},
      {"a data RVA before the section",
       [](Walk &w) {
         uint32_t name = w.Target(w.Entry(w.Target(w.Entry(0, 0)), 0));
         // In 32 bits 0x2FFF - 0x3000 is 0xFFFFFFFF, and adding the size 301 wraps to 300, which
         // looks like a good end offset. The RVA has to be compared with the base first.
         PutU32(&w.section[w.Target(w.Entry(name, 0))], kRsrcRva - 1);
       },
       "outside the resource section"},
      {"a name past the end", [](Walk &w) { PutU32(&w.section[w.Entry(0, 0)], 0xFFFFFFF0u); },
       "a name at offset"},
      {"a type number of more than 16 bits",
       [](Walk &w) { PutU32(&w.section[w.Entry(0, 2)], 0x10005); }, "more than 16 bits"},
      {"a named language",
       [](Walk &w) {
         uint32_t name = w.Target(w.Entry(w.Target(w.Entry(0, 0)), 0));
         // Borrows the offset of the name AVI, which reads correctly, so the refusal is about a
         // name on the language level and not about a bad offset.
         PutU32(&w.section[w.Entry(name, 0)], GetU32(&w.section[w.Entry(0, 0)]));
       },
       "languages are numbers"},
      {"the same type twice",
       [](Walk &w) { PutU32(&w.section[w.Entry(0, 3)], GetU32(&w.section[w.Entry(0, 2)])); },
       "lists the type 5 twice"},
  };
  for (const Case &c : cases) {
    Walk walk;
    c.damage(walk);
    EXPECT_NE(Refusal(walk.section).find(c.message), std::string::npos)
        << c.what << ": " << Refusal(walk.section);
  }
}

TEST(ResourceTree, EveryCutOfTheSectionIsRefused) {
  const Bytes section = WriteResourceTree(SampleTree(), kRsrcRva);
  // Starts with an empty section. The break makes size - 8 the longest cut, which always takes at
  // least one byte of the last resource.
  for (size_t n = 0; n + 1 < section.size(); n++) {
    // The last resource ends the section; the padding after it is at most 7 bytes.
    if (n + 8 > section.size()) break;
    // A copy of exactly n bytes, so that a read past the cut leaves the buffer instead of finding
    // the old bytes there.
    Bytes cut(section.begin(), section.begin() + n);
    EXPECT_NE(Refusal(cut), "accepted") << n << " bytes";
  }
}

TEST(ResourceTree, RandomDamageGivesATreeOrAnErrorNeverACrash) {
  // Damage in the directories, entries and names; the data itself is opaque to the reader.
  const Bytes section = WriteResourceTree(SampleTree(), kRsrcRva);
  // The RVA of the first resource's data, made an offset. This relies on the writer putting the
  // tables before the data and this resource first among the data.
  const size_t tables = GetU32(&section[Walk().DataEntries()[0]]) - kRsrcRva;
  // A fixed seed, so a failing round comes up again on the next run.
  std::mt19937 rng(8);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 20000; round++) {
    Bytes damaged = section;
    // Changes one to four bytes. About a third become 0xFF, which gives huge counts and offsets
    // and sets high bits more often than plain random bytes would.
    for (int k = 0, n = 1 + (int)(rng() % 4); k < n; k++)
      damaged[rng() % tables] = (uint8_t)(rng() % 3 == 0 ? 0xFF : rng());
    try {
      ResourceTree tree = ReadResourceTree(damaged.data(), (uint32_t)damaged.size(), kRsrcRva);
      // What was read can be written again and reads back the same.
      Bytes again = WriteResourceTree(tree, kRsrcRva);
      EXPECT_EQ(ReadResourceTree(again.data(), (uint32_t)again.size(), kRsrcRva), tree);
      accepted++;
    } catch (const SatchelError &e) {
      EXPECT_EQ(e.code(), kExitBadInput);
      refused++;
    }
  }
  EXPECT_GT(refused, 1000) << "the damage reached the tables";
  EXPECT_GT(accepted, 100) << "damage to names and reserved fields leaves a tree";
}

// A PE32 image of three sections: .text, .reloc and the resources last, as the stub is linked.
Bytes SampleImage(const ResourceTree &tree) {
  const Bytes rsrc = WriteResourceTree(tree, kRsrcRva);
  // Rounds up to the file alignment of 512: 0x2A1 bytes would take 0x400.
  const uint32_t rawRsrc = (uint32_t)((rsrc.size() + 0x1FF) & ~0x1FFu);
  // Headers, .text and .reloc take 0x200 each, which puts the resources at file offset 0x600.
  Bytes image(0x200 + 0x200 + 0x200 + rawRsrc, 0);
  image[0] = 'M', image[1] = 'Z';
  // The field at 0x3C gives the offset of the PE signature. After its 4 bytes and the 20-byte file
  // header the optional header starts at 0x58.
  PutU32(&image[0x3C], 0x40);
  PutU32(&image[0x40], 0x00004550);
  PutU16(&image[0x44], 0x14C);
  PutU16(&image[0x46], 3);
  PutU16(&image[0x54], 224);
  const uint32_t opt = 0x58;
  PutU16(&image[opt], 0x10B);
  PutU32(&image[opt + 8], 0x200 + rawRsrc);  // SizeOfInitializedData
  PutU32(&image[opt + 32], 0x1000);
  PutU32(&image[opt + 36], 0x200);
  // SizeOfImage: one page after the section's start, which is right while the sample section fits
  // in 4096 bytes.
  PutU32(&image[opt + 56], kRsrcRva + 0x1000);
  PutU32(&image[opt + 60], 0x200);
  PutU32(&image[opt + 64], 0x1234);  // a checksum the rebuild leaves to the package writer
  PutU32(&image[opt + 92], 16);
  // The resource directory is number 2 in the table of 8-byte pairs that begins 96 bytes into a
  // PE32 optional header.
  PutU32(&image[opt + 96 + 2 * 8], kRsrcRva);
  PutU32(&image[opt + 96 + 2 * 8 + 4], (uint32_t)rsrc.size());
  const uint32_t table = opt + 224;
  const struct {
    const char *name;
    uint32_t virtualSize, rva, rawSize, rawOffset;
  } sections[] = {{".text", 0x100, 0x1000, 0x200, 0x200},
                  {".reloc", 0x10, 0x2000, 0x200, 0x400},
                  {".rsrc", (uint32_t)rsrc.size(), kRsrcRva, rawRsrc, 0x600}};
  for (int i = 0; i < 3; i++) {
    uint8_t *h = &image[table + 40 * i];
    // The name field is 8 bytes and the image starts zeroed, so shorter names are padded without
    // copying a terminator.
    memcpy(h, sections[i].name, strlen(sections[i].name));
    PutU32(h + 8, sections[i].virtualSize);
    PutU32(h + 12, sections[i].rva);
    PutU32(h + 16, sections[i].rawSize);
    PutU32(h + 20, sections[i].rawOffset);
  }
  std::copy(rsrc.begin(), rsrc.end(), image.begin() + 0x600);
  return image;
}

TEST(ResourceSection, ARebuiltSectionMovesOnlyTheImagesEndAndItsSizes) {
  const Bytes image = SampleImage(SampleTree());
  ASSERT_EQ(ReadImageResources(image, "the stub"), SampleTree());
  ResourceTree bigger = SampleTree();
  // 5000 more bytes take the section past one 4096-byte page, so SizeOfImage has to grow as well
  // as the file.
  bigger[ResourceKey::Id(3)][ResourceKey::Id(1)][0x409].bytes = Filled(5000, 9);
  const Bytes rebuilt = WithResourceTree(image, bigger, "the stub");

  EXPECT_EQ(ReadImageResources(rebuilt, "the package"), bigger);
  // Compares only .text and .reloc; the headers below 0x200 are left out because their sizes must
  // change.
  EXPECT_TRUE(std::equal(image.begin() + 0x200, image.begin() + 0x600, rebuilt.begin() + 0x200))
      << "the sections before it are untouched";
  // The third section header: the table follows the 224-byte optional header, and two headers of
  // 40 bytes come before it.
  const uint32_t opt = 0x58, rsrcHeader = opt + 224 + 80;
  const uint32_t size = (uint32_t)WriteResourceTree(bigger, kRsrcRva).size();
  EXPECT_EQ(GetU32(&rebuilt[rsrcHeader + 8]), size) << "VirtualSize";
  EXPECT_EQ(GetU32(&rebuilt[rsrcHeader + 16]), (size + 0x1FF) & ~0x1FFu) << "SizeOfRawData";
  EXPECT_EQ(rebuilt.size(), 0x600 + GetU32(&rebuilt[rsrcHeader + 16]));
  EXPECT_EQ(GetU32(&rebuilt[opt + 96 + 2 * 8 + 4]), size) << "the resource directory's size";
  EXPECT_EQ(GetU32(&rebuilt[opt + 56]), (kRsrcRva + size + 0xFFF) & ~0xFFFu) << "SizeOfImage";
  // The 0x200 is .reloc's share, which stays while the resources' share follows the new raw size.
  EXPECT_EQ(GetU32(&rebuilt[opt + 8]), 0x200 + GetU32(&rebuilt[rsrcHeader + 16]));
  EXPECT_EQ(GetU32(&rebuilt[opt + 64]), 0x1234u);
  EXPECT_EQ(ChecksumOffset(rebuilt), opt + 64);
}

TEST(ResourceSection, ImagesWhoseResourcesCannotGrowAreRefused) {
  struct Case {
    const char *what;
    void (*change)(Bytes &image);
    const char *message;
  };
  // A const integer with a constant initializer can be read in the lambdas without a capture,
  // which keeps them convertible to function pointers.
  const uint32_t table = 0x58 + 224;
  const Case cases[] = {
      {"the relocations after the resources in memory",
       [](Bytes &i) { PutU32(&i[table + 40 + 12], kRsrcRva + 0x1000); }, "not its last"},
      {"the relocations after the resources in the file",
       [](Bytes &i) { PutU32(&i[table + 40 + 20], 0x10000); }, "not its last"},
      {"a directory inside its section",
       [](Bytes &i) { PutU32(&i[0x58 + 96 + 16], kRsrcRva + 16); }, "does not start its section"},
      {"a directory in no section", [](Bytes &i) { PutU32(&i[0x58 + 96 + 16], 0x9000); },
       "lies in no section"},
      {"bytes after the section", [](Bytes &i) { i.resize(i.size() + 512); },
       "does not end the image"},
      {"no resource directory", [](Bytes &i) { PutU32(&i[0x58 + 96 + 16], 0); },
       "no resource section"},
      {"a section over the headers",
       [](Bytes &i) {
         // Size and offset still add up to the end of the image, so the overlap with the first
         // 0x200 bytes is the only thing wrong.
         PutU32(&i[table + 80 + 16], (uint32_t)i.size() - 0x100);
         PutU32(&i[table + 80 + 20], 0x100);
       },
       "overlaps its headers"},
  };
  for (const Case &c : cases) {
    Bytes image = SampleImage(SampleTree());
    c.change(image);
    std::string message = "accepted";
    try {
      // The tree is the one already in the image, so a refusal comes from the layout and not from
      // growth.
      WithResourceTree(image, SampleTree(), "the stub 's.exe'");
    } catch (const SatchelError &e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    // rfind with position 0 matches only at the start: the caller's label must open the message.
    EXPECT_EQ(message.rfind("the stub 's.exe': ", 0), 0u) << message;
  }
}

TEST(PeChecksum, PiecesOfAnyLengthGiveTheChecksumOfTheWhole) {
  // The odd length leaves a last byte without a partner, and the odd piece sizes below split
  // 16-bit words between two calls of Add.
  const Bytes data = Filled(100001, 3);
  // The sum as Windows documents it, word by word with the carry folded in at once.
  uint32_t folded = 0;
  for (size_t i = 0; i < data.size(); i += 2) {
    folded += data[i] | (i + 1 < data.size() ? data[i + 1] << 8 : 0);
    // One fold is enough at each step: at most 0xFFFF + 0xFFFF = 0x1FFFE, which folds to 0xFFFF.
    folded = (folded & 0xFFFF) + (folded >> 16);
  }
  // The length is added after the folding and is not folded itself.
  const uint32_t expected = folded + (uint32_t)data.size();
  for (size_t piece : {data.size(), (size_t)1, (size_t)3, (size_t)4096, (size_t)777}) {
    PeChecksum checksum;
    for (size_t at = 0; at < data.size(); at += piece)
      checksum.Add(&data[at], std::min(piece, data.size() - at));
    EXPECT_EQ(checksum.Value(), expected) << "pieces of " << piece;
  }
}
}  // namespace
