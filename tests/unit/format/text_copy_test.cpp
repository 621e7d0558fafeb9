// Record data copied out as texts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "guarded_buffer.h"
#include "text_copy.h"

namespace {

TEST(CopyText, CopiesExactlyNBytesAndAddsATerminator) {
  // The source ends on a guard page: reading a terminator from it, or a byte too many, faults.
  GuardedBuffer source(std::vector<uint8_t>{'T', 'i', 't', 'l', 'e'});
  char *text = CopyText(source.data(), source.size());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Title");
  free(text);
}

TEST(CopyText, AnEmbeddedZeroEndsTheText) {
  char *text = CopyText("ab\0cd", 5);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "ab");
  EXPECT_EQ(0, memcmp(text, "ab\0cd\0", 6)) << "all n bytes are copied, then a terminator";
  free(text);
}

TEST(CopyText, ZeroBytesGiveAnEmptyTextNotNone) {
  GuardedBuffer empty(std::vector<uint8_t>{});
  char *text = CopyText(empty.data(), 0);
  ASSERT_NE(text, nullptr) << "an empty record is still present";
  EXPECT_STREQ(text, "");
  free(text);
}

TEST(CopyText, ACountWhoseTerminatorWouldWrapGivesNone) {
  // n + 1 wraps to 0 in 32 bits; allocating that and writing the terminator would overrun.
  const char byte = 'x';
  EXPECT_EQ(CopyText(&byte, 0xFFFFFFFFu), nullptr);
}

}  // namespace
