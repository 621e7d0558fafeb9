// Where the stub's image ends: PointerToRawData of the first section plus the SizeOfRawData of
// every section, from the section table alone.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures.h"
#include "guarded_buffer.h"
#include "package_format.h"
#include "pe_image.h"

namespace {

using namespace fixtures;

uint32_t ImageEnd(const Bytes &file) {
  GuardedBuffer b(file);
  return PeImageEndOfBuffer(b.data(), b.size());
}

const std::vector<Section> kThreeSections = {{0x400, 0x200}, {0x9999, 0x600}, {0x1, 0x1000}};
constexpr uint32_t kThreeSectionsEnd = 0x400 + 0x200 + 0x600 + 0x1000;

TEST(PeImageEnd, FirstPointerPlusEverySize) {
  EXPECT_EQ(ImageEnd(MakePe(kThreeSections)), kThreeSectionsEnd);
  EXPECT_EQ(ImageEnd(MakePe({{0x200, 0x3000}})), 0x3200u);
  EXPECT_EQ(ImageEnd(MakePe({{0x200, 0}, {0x200, 0}})), 0x200u) << "sections without raw data";
}

TEST(PeImageEnd, SectionTableFollowsTheOptionalHeaderWhateverItsSize) {
  for (uint16_t optionalSize : {0, 0x10, 0x60, 0xE0, 0xF0, 0xFFFF})
    for (uint32_t lfanew : {0x40u, 0x80u, 0x1001u})
      EXPECT_EQ(ImageEnd(MakePe(kThreeSections, lfanew, optionalSize)), kThreeSectionsEnd)
          << "optional header " << optionalSize << ", e_lfanew " << lfanew;
}

TEST(PeImageEnd, SignaturesAreNotChecked) {
  Bytes pe = MakePe(kThreeSections);
  pe[0] = pe[1] = 0;
  pe[0x80] = pe[0x81] = 0;
  EXPECT_EQ(ImageEnd(pe), kThreeSectionsEnd);
}

TEST(PeImageEnd, DataAfterTheImageDoesNotMoveIt) {
  // A package signed after it was built carries its certificate at the end of the file; the image
  // end stays where the sections end, so the settings length is still found.
  Bytes pe = MakePe(kThreeSections);
  pe.resize(kThreeSectionsEnd, 0x90);
  Bytes withData = pe;
  withData.insert(withData.end(), 5000, 0xAB);
  EXPECT_EQ(ImageEnd(pe), kThreeSectionsEnd);
  EXPECT_EQ(ImageEnd(withData), kThreeSectionsEnd);
}

TEST(PeImageEnd, UnreadableHeadersGiveZero) {
  Bytes good = MakePe(kThreeSections);
  auto resized = [&](size_t n) {
    Bytes b = good;
    b.resize(n);
    return b;
  };
  auto withLfanew = [&](uint32_t lfanew) {
    Bytes b = good;
    PutU32(&b[0x3C], lfanew);
    return b;
  };
  auto withCount = [&](uint16_t n) {
    Bytes b = good;
    PutU16(&b[0x80 + 6], n);
    return b;
  };
  struct Case {
    const char *what;
    Bytes file;
  } cases[] = {
      {"empty file", {}},
      {"DOS header cut", resized(63)},
      {"no sections", MakePe({})},
      {"e_lfanew past the end", withLfanew((uint32_t)good.size())},
      {"e_lfanew near 4 GiB", withLfanew(0xFFFFFFF0)},
      {"e_lfanew at 4 GiB - 24", withLfanew(0xFFFFFFFF - 24)},
      {"file header cut", resized(0x80 + 23)},
      {"section table cut by a byte", resized(good.size() - 1)},
      {"more sections than the table holds", withCount(4)},
      {"65535 sections", withCount(0xFFFF)},
  };
  for (const Case &c : cases) EXPECT_EQ(ImageEnd(c.file), 0u) << c.what;
}

TEST(PeImageEnd, ASumPast32BitsGivesAllOnes) {
  struct Case {
    std::vector<Section> sections;
    uint32_t expected;
  } cases[] = {
      {{{0xFFFFF000, 0x2000}}, 0xFFFFFFFF},
      // Would wrap to 0x2000 in 32 bits.
      {{{0x1000, 0xFFFFF000}, {0, 0x2000}}, 0xFFFFFFFF},
      {{{0, 0x80000000}, {0, 0x80000000}, {0, 0x80000000}}, 0xFFFFFFFF},
      {{{0x200, 0xFFFFFD00}, {0, 0xFE}}, 0xFFFFFFFE},  // the largest sum that fits, less one
  };
  for (const Case &c : cases)
    EXPECT_EQ(ImageEnd(MakePe(c.sections)), c.expected)
        << std::hex << c.sections[0].pointerToRawData;
}

TEST(PeImageEnd, ASectionTableBeyond4GiBIsNotWrappedIntoTheFile) {
  // A 4 GiB file whose headers put the section table past 4 GiB; cut to 32 bits, its offset would
  // land near the start of the file, where every byte here reads as 01.
  ByteSource source = {nullptr, [](void *, uint32_t offset, void *out, uint32_t n) -> uint32_t {
                         if ((uint64_t)offset + n > 0x100000000ull) n = (uint32_t)(0 - offset);
                         uint8_t *b = (uint8_t *)out;
                         memset(b, 0x01, n);
                         if (offset == 0) PutU32(b + 0x3C, 0xFFFFFF00);
                         if (offset == 0xFFFFFF00) {
                           PutU16(b + 6, 1);        // one section
                           PutU16(b + 20, 0xFFFF);  // optional header: the table starts past 4 GiB
                         }
                         return n;
                       }};
  EXPECT_EQ(PeImageEnd(&source), 0u);
}

TEST(PeImageEnd, ReadsThroughTheByteSource) {
  // The stub reads its own file through a ByteSource; a source that reads nothing gives 0.
  Bytes pe = MakePe(kThreeSections);
  struct Context {
    const Bytes *file;
    uint32_t reads;
  } context = {&pe, 0};
  ByteSource source = {&context, [](void *c, uint32_t offset, void *out, uint32_t n) -> uint32_t {
                         Context *ctx = (Context *)c;
                         ctx->reads++;
                         if (offset >= ctx->file->size()) return 0;
                         uint32_t left = (uint32_t)ctx->file->size() - offset;
                         if (n > left) n = left;
                         memcpy(out, ctx->file->data() + offset, n);
                         return n;
                       }};
  EXPECT_EQ(PeImageEnd(&source), kThreeSectionsEnd);
  EXPECT_GT(context.reads, 0u);
  ByteSource failing = {nullptr, [](void *, uint32_t, void *, uint32_t) -> uint32_t { return 0; }};
  EXPECT_EQ(PeImageEnd(&failing), 0u);
}

}  // namespace
