#include <stdarg.h>
#include <stdio.h>

#include "text.h"

// msvcrt's formatter, which costs the stub nothing: the C99 one that mingw links in by default
// is 20 KB. The result is always terminated, a longer text is cut to the buffer.
int FormatText(char *buffer, uint32_t size, const char *pattern, ...) {
  if (size == 0) return 0;
  va_list arguments;
  va_start(arguments, pattern);
  int n = _vsnprintf(buffer, size - 1, pattern, arguments);
  va_end(arguments);
  buffer[size - 1] = 0;
  return n < 0 ? (int)size - 1 : n;
}
