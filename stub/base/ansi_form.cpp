#include "ansi_form.h"

#include <string.h>

#include "run_state.h"

int AnsiForm(const WCHAR *wide, int units, char *out, int size) {
  // No flags and no default-character pointers: on Windows set to "Use Unicode UTF-8 for
  // worldwide language support" the ANSI code page is 65001, for which WideCharToMultiByte
  // refuses WC_NO_BEST_FIT_CHARS and the default-character arguments. Whether a character was
  // replaced or fitted is seen instead by converting back: it comes back as another one. That
  // holds in every code page.
  WCHAR back[kPathSize];
  int n = WideCharToMultiByte(CP_ACP, 0, wide, units, out, size, 0, 0);
  int m = n ? MultiByteToWideChar(CP_ACP, 0, out, n, back, kPathSize) : 0;
  if (units < 0) units = lstrlenW(wide) + 1;
  return m == units && memcmp(back, wide, (size_t)m * sizeof(WCHAR)) == 0 ? n : 0;
}
