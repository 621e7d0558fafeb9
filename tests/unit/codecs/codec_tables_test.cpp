// The stub's LZX and Quantum decoders fill their tables at run time from the rules in libmspack's
// comments; a rule written wrong would decode every cabinet of that codec wrongly, so each table
// is compared with libmspack's own, entry by entry.
#include <gtest/gtest.h>

#include "codec_tables.h"

namespace {
template <typename T>
void ExpectSameTable(const char *name, const T *original, const T *filled, int count) {
  for (int i = 0; i < count; i++) EXPECT_EQ(+original[i], +filled[i]) << name << "[" << i << "]";
}

TEST(CodecTables, LzxPositionBaseIsLibmspacks) {
  const unsigned int *original = OriginalLzxPositionBase();
  const unsigned int *filled = FilledLzxPositionBase();
  ASSERT_EQ(33423360u, original[289]) << "the original table's last entry";
  ExpectSameTable("position_base", original, filled, 290);
}

TEST(CodecTables, QuantumTablesAreLibmspacks) {
  QuantumTables original = OriginalQuantumTables();
  QuantumTables filled = FilledQuantumTables();
  ASSERT_EQ(1572864u, original.positionBase[41]) << "the original table's last entry";
  ExpectSameTable("position_base", original.positionBase, filled.positionBase, 42);
  ExpectSameTable("extra_bits", original.extraBits, filled.extraBits, 42);
  ExpectSameTable("length_base", original.lengthBase, filled.lengthBase, 27);
  ExpectSameTable("length_extra", original.lengthExtra, filled.lengthExtra, 27);
}
}  // namespace
