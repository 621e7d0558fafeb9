/* The tables of libmspack's LZX and Quantum decoders, as its own source has them and as the stub's
 * copies fill them at run time. */
#ifndef SATCHEL_TESTS_CODEC_TABLES_H
#define SATCHEL_TESTS_CODEC_TABLES_H

#ifdef __cplusplus
extern "C" {
#endif

struct QuantumTables {
  const unsigned int *positionBase; /* 42 */
  const unsigned char *extraBits;   /* 42 */
  const unsigned char *lengthBase;  /* 27 */
  const unsigned char *lengthExtra; /* 27 */
};

const unsigned int *OriginalLzxPositionBase(void); /* 290 */
struct QuantumTables OriginalQuantumTables(void);
/* The stub's tables after the decoder's init, which fills them. */
const unsigned int *FilledLzxPositionBase(void);
struct QuantumTables FilledQuantumTables(void);

#ifdef __cplusplus
}
#endif

#endif
