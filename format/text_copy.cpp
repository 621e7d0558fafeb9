/*
 * Turns counted bytes into a terminated string that the caller owns.
 */
#include "text_copy.h"

#include <stdlib.h>
#include <string.h>

char *CopyText(const void *bytes, uint32_t n) {
  // Here n + 1 would wrap to 0.
  if (n == 0xFFFFFFFFu) return 0;
  char *text = (char *)malloc(n + 1);
  if (!text) return 0;
  if (n) memcpy(text, bytes, n);
  text[n] = 0;
  return text;
}
