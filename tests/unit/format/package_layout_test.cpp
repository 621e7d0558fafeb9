// A whole package built the way the package tool builds one and read back the way the stub reads
// it, with nothing but the format library: image end, settings length, scramble, records, segment
// table, enciphered segments.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "cabinet_table.h"
#include "fixtures.h"
#include "package_format.h"
#include "password_digest.h"
#include "pe_image.h"
#include "scramble.h"
#include "segment_cipher.h"
#include "settings_block.h"
#include "text_copy.h"

namespace {

using namespace fixtures;

// Build lays out an image, four length bytes, a scrambled settings block, two enciphered cabinets
// and 600 trailing bytes, and keeps the plain cabinets and the image end for comparison. The test
// then walks the file with offsets that build on each other: the image end leads to the length,
// the length to the block and its end, and the sizes in the block header to each cabinet. Both
// sides make the segment key from kPassword.
const char kPassword[] = "open sesame";

// Works in place and keeps the length, so the sizes already written to the block header still
// hold.
void Encipher(Bytes &segment, const char *password) {
  uint32_t n = (uint32_t)strlen(password);
  uint8_t *key = MakeSegmentKey((const uint8_t *)password, n, kSegmentKeyMask, kSegmentKeyMaskSize);
  ASSERT_NE(key, nullptr);
  TransformBuffer(segment.data(), (uint32_t)segment.size(), key, n, 0, 1);  // each from position 0
  free(key);
}

struct Package {
  Bytes file;
  uint32_t imageEnd;
  std::vector<Bytes> plainSegments;
};

Package Build() {
  Package p;
  p.file = MakePe({{0x200, 0x400}, {0x600, 0x200}});
  // The first section's raw data pointer plus both sizes: 0x200 + 0x400 + 0x200.
  p.imageEnd = 0x800;
  p.file.resize(p.imageEnd, 0xCC);  // the sections' raw data
  p.plainSegments = {kGcabCabinet, MakeCabinet({{100, "a"}, {200, "dir\\b"}})};

  // Eight hex digits and the terminator; the record is given only the 8 digits.
  char digest[9];
  snprintf(digest, sizeof digest, "%08X", (unsigned)PasswordDigestOf(kPassword));
  uint32_t sizes[2] = {(uint32_t)p.plainSegments[0].size(), (uint32_t)p.plainSegments[1].size()};
  // With a null buffer the Put functions only return the size they need. The calls that follow
  // write the same records, so their arguments must match these.
  Bytes block(PutBlockHeader(nullptr, 0, sizes, 2) +
              PutDataRecord(nullptr, 0, kTagTitle, "Demo", 4) +
              PutDataRecord(nullptr, 0, kTagPasswordDigest, digest, 8) +
              PutByteRecord(nullptr, 0, kTagOptionFlags, kOptionNoWelcome));
  uint32_t at = PutBlockHeader(block.data(), (uint32_t)block.size(), sizes, 2);
  at += PutDataRecord(block.data() + at, (uint32_t)block.size() - at, kTagTitle, "Demo", 4);
  at +=
      PutDataRecord(block.data() + at, (uint32_t)block.size() - at, kTagPasswordDigest, digest, 8);
  at += PutByteRecord(block.data() + at, (uint32_t)block.size() - at, kTagOptionFlags,
                      kOptionNoWelcome);
  EXPECT_EQ(at, block.size());
  ScrambleBlock(block.data(), (uint32_t)block.size());

  uint8_t length[4];
  PutU32(length, (uint32_t)block.size());
  p.file.insert(p.file.end(), length, length + 4);
  p.file.insert(p.file.end(), block.begin(), block.end());
  // Each segment is a copy: Encipher changes it, while plainSegments keeps the clear bytes to
  // compare with.
  for (Bytes segment : p.plainSegments) {
    Encipher(segment, kPassword);
    p.file.insert(p.file.end(), segment.begin(), segment.end());
  }
  // What signing appends after the last segment.
  p.file.insert(p.file.end(), 600, 0x30);
  return p;
}

TEST(PackageLayout, BuiltAndReadBack) {
  Package p = Build();
  const Bytes &f = p.file;
  uint32_t size = (uint32_t)f.size();

  uint32_t e = PeImageEndOfBuffer(f.data(), size);
  ASSERT_EQ(e, p.imageEnd);
  ASSERT_GT(size, e + 4);
  uint32_t l = GetU32(&f[e]);
  // Added in 64 bits, because a large length read from the file could wrap a 32-bit sum to a small
  // value, pass this check and send the copy below past the end.
  ASSERT_LE((uint64_t)e + 4 + l, size);
  Bytes block(f.begin() + e + 4, f.begin() + e + 4 + l);
  UnscrambleBlock(block.data(), l);
  ASSERT_EQ(CheckBlock(block.data(), l), kBlockOk);

  BlockHeader header;
  ASSERT_EQ(ReadBlockHeader(block.data(), l, &header), kBlockOk);
  ASSERT_EQ(header.segmentCount, 2u);
  uint32_t offset = header.recordsOffset;
  SettingsRecord r;
  std::string title;
  uint32_t expectedDigest = 0;
  uint8_t flags = 0;
  while (NextRecord(block.data(), l, &offset, &r) > 0) {
    // A byte record has no data pointer and carries its content in r.value, so text stays null for
    // it. The copy made for the others is a C string, which the title and ParseDigestText need,
    // and is freed on each round.
    std::unique_ptr<char, decltype(&free)> text(r.data ? CopyText(r.data, r.length) : nullptr,
                                                free);
    if (r.tag == kTagTitle) title = text.get();
    if (r.tag == kTagPasswordDigest) expectedDigest = ParseDigestText(text.get());
    if (r.tag == kTagOptionFlags) flags = r.value;
  }
  EXPECT_EQ(title, "Demo");
  EXPECT_EQ(flags, kOptionNoWelcome);
  EXPECT_EQ(expectedDigest, PasswordDigestOf(kPassword));
  EXPECT_NE(expectedDigest, PasswordDigestOf("open Sesame"));

  uint32_t segmentAt = e + 4 + l;
  // 5 + 12 + 0 for the gcab cabinet and 100 + 200 for the handmade one.
  const uint32_t expectedTotals[2] = {17, 300};
  for (uint32_t i = 0; i < header.segmentCount; i++) {
    uint32_t n = SegmentSizeAt(&header, i);
    ASSERT_LE((uint64_t)segmentAt + n, size) << "segment " << i + 1;
    Bytes segment(f.begin() + segmentAt, f.begin() + segmentAt + n);
    uint64_t total = 0;
    // The cabinet signature is enciphered too, so the walk must refuse the segment before it is
    // deciphered.
    EXPECT_EQ(CabinetFilesTotal(segment.data(), n, &total), kCabinetNotCabinet)
        << "segment " << i + 1 << " should be stored enciphered";
    uint8_t *key = MakeSegmentKey((const uint8_t *)kPassword, (uint32_t)strlen(kPassword),
                                  kSegmentKeyMask, kSegmentKeyMaskSize);
    ASSERT_NE(key, nullptr);
    // The last argument is 0 here and 1 in Encipher. The position starts at 0 again for each
    // segment, as it did there; carrying it on from the previous segment would give wrong bytes.
    TransformBuffer(segment.data(), n, key, (uint32_t)strlen(kPassword), 0, 0);
    free(key);
    EXPECT_EQ(segment, p.plainSegments[i]) << "segment " << i + 1;
    ASSERT_EQ(CabinetFilesTotal(segment.data(), n, &total), kCabinetOk) << "segment " << i + 1;
    EXPECT_EQ(total, expectedTotals[i]) << "segment " << i + 1;
    segmentAt += n;
  }
  EXPECT_EQ(size - segmentAt, 600u) << "only the signature should follow the last segment";
}

}  // namespace
