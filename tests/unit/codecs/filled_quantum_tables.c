/* The stub's copy of qtmd.c: its init fills the tables, also when it is given no system. */
#include CODEC_SOURCE
#include "codec_tables.h"

struct QuantumTables FilledQuantumTables(void) {
  qtmd_init(NULL, NULL, NULL, 21, 4096);
  struct QuantumTables tables = {position_base, extra_bits, length_base, length_extra};
  return tables;
}
