// Settings records: the writers the package tool uses, read back by the reader the stub uses, and
// the reader's checks on damaged blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "package_format.h"
#include "settings_block.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts in order, so a block can be written as a header followed by its records.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The fourth byte is the segment count. With zero there is no size table, and whatever is appended
// starts at offset 4.
const Bytes kHeader0 = {0x53, 0x41, 0x54, 0x00};  // "SAT", no segments

// Appends what a writer produces, measuring first as the package tool does.
template <typename Writer>
void Append(Bytes &block, Writer write) {
  // A null buffer with capacity 0 asks for the size. A writer answers 0 when it refuses its input,
  // so 0 ends the helper here; the ASSERT leaves this function but not the calling test.
  uint32_t need = write(nullptr, 0);
  ASSERT_GT(need, 0u);
  size_t at = block.size();
  // The old end is saved first, and the address is taken after the resize, which may move the
  // vector's storage.
  block.resize(at + need);
  ASSERT_EQ(write(block.data() + at, need), need);
}

TEST(GuardedBuffer, FaultsOnTheByteAfterTheEnd) {
  // The damaged-input tests below rely on this: an over-read must not pass unnoticed.
  GuardedBuffer buffer(Bytes{1, 2, 3});
  EXPECT_EQ(buffer.data()[2], 3);
  // volatile makes the compiler keep a read whose result is dropped. The death test runs the
  // statement in a child process, so the fault does not end the test program.
  EXPECT_DEATH((void)*(volatile const uint8_t *)(buffer.data() + buffer.size()), "");
}

// Numbers are little-endian: 0x400 becomes 00 04 00 00. The header takes 4 + 2 * 4 = 12 bytes,
// "Hi" takes tag, two length bytes and two characters, the empty text takes 3 and the byte record
// 2, which makes 22.
TEST(BlockWriters, WriteTheDocumentedBytes) {
  const uint32_t sizes[] = {0x400, 0x12345678};
  Bytes block;
  Append(block, [&](uint8_t *o, uint32_t c) { return PutBlockHeader(o, c, sizes, 2); });
  Append(block, [](uint8_t *o, uint32_t c) { return PutDataRecord(o, c, kTagTitle, "Hi", 2); });
  Append(block, [](uint8_t *o, uint32_t c) { return PutDataRecord(o, c, kTagInfoText, "", 0); });
  Append(block, [](uint8_t *o, uint32_t c) { return PutByteRecord(o, c, kTagOptionFlags, 3); });
  EXPECT_EQ(block, (Bytes{0x53, 0x41, 0x54, 0x02, 0x00, 0x04, 0x00, 0x00, 0x78,
                          0x56, 0x34, 0x12, 0x04, 0x02, 0x00, 'H',  'i',  //
                          0x02, 0x00, 0x00,                               //
                          0x95, 0x03}));
}

TEST(BlockWriters, TooSmallACapacityWritesNothing) {
  const uint32_t sizes[] = {1, 2};
  struct Case {
    const char *what;
    uint32_t need;
    // A plain function pointer accepts lambdas without captures, so the segment sizes arrive as a
    // parameter that two of the three ignore.
    uint32_t (*write)(uint8_t *, uint32_t, const uint32_t *);
  } cases[] = {
      {"header", 12,
       [](uint8_t *o, uint32_t c, const uint32_t *s) { return PutBlockHeader(o, c, s, 2); }},
      {"data record", 8,
       [](uint8_t *o, uint32_t c, const uint32_t *) { return PutDataRecord(o, c, 1, "abcde", 5); }},
      {"byte record", 2,
       [](uint8_t *o, uint32_t c, const uint32_t *) { return PutByteRecord(o, c, 150, 9); }},
  };
  for (const Case &c : cases) {
    // The 0xCC filling reveals a stray write, including one of a zero byte.
    Bytes out(32, 0xCC);
    // One byte short is the closest failing capacity. The return value is still the full need,
    // here 12, 8 or 2, so a caller can tell a small buffer from refused input, which gives 0.
    EXPECT_EQ(c.write(out.data(), c.need - 1, sizes), c.need) << c.what;
    EXPECT_EQ(out, Bytes(32, 0xCC)) << c.what << " wrote into a buffer that was too small";
  }
}

TEST(BlockWriters, RefuseWhatTheLayoutCannotHold) {
  uint8_t out[8];
  static uint32_t sizes[256] = {};
  EXPECT_EQ(PutBlockHeader(out, sizeof out, sizes, 256), 0u) << "the count is one byte";
  // The largest count that fits needs 4 + 4 * 255 = 1024 bytes. Next to the refusal of 256 this
  // pins the limit from both sides.
  EXPECT_EQ(PutBlockHeader(nullptr, 0, sizes, 255), 4u + 4u * 255u);
  // Four bytes would fit into out, so the 0 must come from the tag and not from the capacity.
  EXPECT_EQ(PutDataRecord(out, sizeof out, 0x80, "x", 1), 0u) << "bit 7 set means a byte record";
  EXPECT_EQ(PutDataRecord(nullptr, 0, 1, nullptr, 0x10000), 0u) << "the length is 16 bits";
  // Measuring takes the length alone, so the data pointer may be null. 65535 is the largest 16-bit
  // length and needs 65538 bytes with tag and length.
  EXPECT_EQ(PutDataRecord(nullptr, 0, 1, nullptr, 0xFFFF), 3u + 0xFFFFu);
  EXPECT_EQ(PutByteRecord(out, sizeof out, 0x7F, 1), 0u) << "bit 7 clear means a data record";
}

TEST(BlockRoundTrip, WhatTheWritersWriteTheReaderReads) {
  const uint32_t sizes[] = {100, 0xFFFFFFFF, 0};
  const std::string longest(0xFFFF, 'L');
  // Bit 7 of the tag decides which member counts: value if it is set, data if it is clear. The
  // writing and the reading loop both choose by that bit.
  struct Item {
    uint8_t tag;
    std::string data;  // data records
    uint8_t value;     // byte records
  } items[] = {
      {kTagTitle, "Satchel demo", 0},
      {kTagInfoText, "", 0},  // an empty text is still a record
      {kTagRunShowMode, "", 0},
      {kTagWelcomeText, longest, 0},
      {kTagOptionFlags, "", kOptionKeepFolders | kOptionNoWelcome},
      {kTagRunCommand, std::string("setup\0.exe", 10), 0},
      {kTagExtensionHooks, "", 0xFF},
  };
  Bytes block;
  Append(block, [&](uint8_t *o, uint32_t c) { return PutBlockHeader(o, c, sizes, 3); });
  for (const Item &item : items) {
    if (item.tag & kByteRecordBit)
      Append(block,
             [&](uint8_t *o, uint32_t c) { return PutByteRecord(o, c, item.tag, item.value); });
    else
      Append(block, [&](uint8_t *o, uint32_t c) {
        // The size is passed explicitly, so the zero inside "setup\0.exe" does not end the data
        // and all 10 bytes are written.
        return PutDataRecord(o, c, item.tag, item.data.data(), (uint32_t)item.data.size());
      });
  }

  // Reading from a guarded copy turns an over-read into a fault, also at the last record, which
  // ends exactly at the buffer's end.
  GuardedBuffer guarded(block);
  const uint8_t *b = guarded.data();
  uint32_t length = guarded.size();
  ASSERT_EQ(CheckBlock(b, length), kBlockOk);
  BlockHeader header;
  ASSERT_EQ(ReadBlockHeader(b, length, &header), kBlockOk);
  // A wrong count has to stop the test, because the loop below asks for three sizes. The records
  // then start at 4 + 3 * 4 = 16.
  ASSERT_EQ(header.segmentCount, 3u);
  EXPECT_EQ(header.recordsOffset, 16u);
  for (uint32_t i = 0; i < 3; i++)
    EXPECT_EQ(SegmentSizeAt(&header, i), sizes[i]) << "segment " << i;

  // NextRecord moves this offset past each record it reads, so the items have to be checked in the
  // order they were written.
  uint32_t offset = header.recordsOffset;
  for (const Item &item : items) {
    SettingsRecord r;
    ASSERT_EQ(NextRecord(b, length, &offset, &r), 1) << "tag " << int(item.tag);
    EXPECT_EQ(r.tag, item.tag);
    if (item.tag & kByteRecordBit) {
      EXPECT_EQ(r.value, item.value) << "tag " << int(item.tag);
    } else {
      ASSERT_EQ(r.length, item.data.size()) << "tag " << int(item.tag);
      // Building the string from pointer and length keeps embedded zeros in the comparison; a C
      // string compare would stop at the one in the run command.
      EXPECT_EQ(std::string((const char *)r.data, r.length), item.data) << "tag " << int(item.tag);
    }
  }
  SettingsRecord r;
  // 0 means a clean end, 1 a record and -1 a record that does not fit. The offset equal to the
  // length confirms that no bytes are left over.
  EXPECT_EQ(NextRecord(b, length, &offset, &r), 0) << "the block should end here";
  EXPECT_EQ(offset, length);
}

TEST(BlockHeader, ZeroSegmentsPutTheRecordsAtOffsetFour) {
  Bytes block = Cat({kHeader0, {0x95, 0x01}});
  BlockHeader header;
  ASSERT_EQ(ReadBlockHeader(block.data(), (uint32_t)block.size(), &header), kBlockOk);
  EXPECT_EQ(header.segmentCount, 0u);
  EXPECT_EQ(header.recordsOffset, 4u);
}

TEST(CheckBlock, DamagedBlocks) {
  // Damage in the header or segment table gives kBlockTruncated, and damage after it
  // kBlockRecordOverrun. A wrong signature wins over a missing count. In the case one byte past L,
  // the record starts at 4 and needs 3 + 5 bytes, so it would end at 12 in a block of 11.
  struct Case {
    const char *what;
    Bytes block;
    BlockStatus expected;
  } cases[] = {
      {"empty", {}, kBlockTruncated},
      {"shorter than the signature", {0x53, 0x41}, kBlockTruncated},
      {"signature without a count", {0x53, 0x41, 0x54}, kBlockTruncated},
      {"wrong signature", {0x53, 0x41, 0x58, 0x00}, kBlockBadSignature},
      {"signature in lower case", {0x73, 0x61, 0x74, 0x00}, kBlockBadSignature},
      {"wrong signature, too short for a count", {0x58, 0x41, 0x54}, kBlockBadSignature},
      {"segment table one byte short", Cat({{0x53, 0x41, 0x54, 0x02}, Bytes(7, 0)}),
       kBlockTruncated},
      {"255 segments, table one byte short", Cat({{0x53, 0x41, 0x54, 0xFF}, Bytes(1019, 0)}),
       kBlockTruncated},
      {"255 segments, exact table", Cat({{0x53, 0x41, 0x54, 0xFF}, Bytes(1020, 0)}), kBlockOk},
      {"no records", kHeader0, kBlockOk},
      {"data record: tag only", Cat({kHeader0, {0x04}}), kBlockRecordOverrun},
      {"data record: half a length", Cat({kHeader0, {0x04, 0x05}}), kBlockRecordOverrun},
      {"data record: data one byte past L", Cat({kHeader0, {0x04, 0x05, 0x00, 'a', 'b', 'c', 'd'}}),
       kBlockRecordOverrun},
      {"data record: data ends at L", Cat({kHeader0, {0x04, 0x04, 0x00, 'a', 'b', 'c', 'd'}}),
       kBlockOk},
      {"data record: length 65535, 3 bytes there",
       Cat({kHeader0, {0x04, 0xFF, 0xFF, 'a', 'b', 'c'}}), kBlockRecordOverrun},
      {"byte record: value missing", Cat({kHeader0, {0x95}}), kBlockRecordOverrun},
      {"byte record after a good record: value missing", Cat({kHeader0, {0x04, 0x00, 0x00, 0xC8}}),
       kBlockRecordOverrun},
      {"good records, last one cut", Cat({kHeader0, {0x95, 0x01, 0x01, 0x02, 0x00, 'y'}}),
       kBlockRecordOverrun},
  };
  for (const Case &c : cases) {
    // The guarded copy ends exactly with the case's bytes, so a check that reads before it
    // compares lengths faults even if its status would be right.
    GuardedBuffer b(c.block);
    EXPECT_EQ(CheckBlock(b.data(), b.size()), c.expected) << c.what;
  }
}

TEST(NextRecord, AFailedReadLeavesTheOffsetAlone) {
  // The record at offset 4 claims 9 bytes and would end at 4 + 3 + 9 = 16, but the block has 8.
  // The offset stays on the start of the bad record.
  GuardedBuffer b(Cat({kHeader0, {0x01, 0x09, 0x00, 'x'}}));
  uint32_t offset = 4;
  SettingsRecord r;
  EXPECT_EQ(NextRecord(b.data(), b.size(), &offset, &r), -1);
  EXPECT_EQ(offset, 4u);
}

TEST(NextRecord, Bit7AloneDecidesTheLayoutOfTagsWithNoMeaning) {
  // Tag 200's value byte is 100 and tag 100's length is 0xC8: a reader that took the wrong layout
  // for either would land on the wrong next tag.
  Bytes block = Cat({kHeader0,
                     {200, 100},                     // skipped as 2 bytes
                     {100, 0x02, 0x00, 0xC8, 0x64},  // skipped as 3 + 2 bytes
                     {0, 0x01, 0x00, 0x95},          // tag 0: data record too
                     {255, 0x04},                    //
                     {kTagTitle, 0x01, 0x00, 'T'}});
  GuardedBuffer b(block);
  // end is the offset after the record: 4 + 2 = 6, then 6 + 3 + 2 = 11, then 15, 17 and 21.
  // Checking it at each step shows which record was measured wrongly.
  struct Expected {
    uint8_t tag;
    uint32_t end;
  } expected[] = {{200, 6}, {100, 11}, {0, 15}, {255, 17}, {kTagTitle, 21}};
  uint32_t offset = 4;
  for (const Expected &e : expected) {
    SettingsRecord r;
    ASSERT_EQ(NextRecord(b.data(), b.size(), &offset, &r), 1) << "tag " << int(e.tag);
    EXPECT_EQ(r.tag, e.tag);
    EXPECT_EQ(offset, e.end) << "tag " << int(e.tag);
  }
  // Tags without a meaning do not make a block damaged; what counts is that their records fit.
  EXPECT_EQ(CheckBlock(b.data(), b.size()), kBlockOk);
}

}  // namespace
