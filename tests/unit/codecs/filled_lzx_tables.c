/* The stub's copy of lzxd.c: its init fills the table, also when it is given no system. */
#include CODEC_SOURCE
#include "codec_tables.h"

const unsigned int *FilledLzxPositionBase(void) {
  lzxd_init(NULL, NULL, NULL, 21, 0, 4096, 0, 0);
  return position_base;
}
