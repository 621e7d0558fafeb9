#include <windows.h>

#include "system_error.h"

const char *SystemErrorText(void) {
  static char text[255];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0,
                           GetLastError(), 0, text, sizeof text, 0);
  if (n == 0) return text;
  // The system's texts end in a line break, which a message box would show as an empty line.
  for (DWORD i = n - 1; i > 0; i--) {
    char c = text[i];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') break;
    text[i] = 0;
  }
  return text;
}
