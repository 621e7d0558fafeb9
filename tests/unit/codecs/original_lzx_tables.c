/* libmspack's own lzxd.c, with its functions renamed so that the stub's copy links beside it. */
#define lzxd_init original_lzxd_init
#define lzxd_set_reference_data original_lzxd_set_reference_data
#define lzxd_set_output_length original_lzxd_set_output_length
#define lzxd_decompress original_lzxd_decompress
#define lzxd_free original_lzxd_free
#include CODEC_SOURCE
#include "codec_tables.h"

const unsigned int *OriginalLzxPositionBase(void) { return position_base; }
