/* libmspack's own qtmd.c, with its functions renamed so that the stub's copy links beside it. */
#define qtmd_init original_qtmd_init
#define qtmd_decompress original_qtmd_decompress
#define qtmd_free original_qtmd_free
#include CODEC_SOURCE
#include "codec_tables.h"

struct QuantumTables OriginalQuantumTables(void) {
  struct QuantumTables tables = {position_base, extra_bits, length_base, length_extra};
  return tables;
}
