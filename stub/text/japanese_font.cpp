// Japanese systems get a 9-point UI font on every localised control: the dialog templates name
// a Western face that cannot show the language file's texts.
#include <windows.h>
#include <string.h>

#include "text.h"

// Reached through the child window itself: static labels usually share one identifier, and by
// identifier only the first of them would be found.
int ApplyJapaneseFont(HWND dialog, HWND control) {
  // The system's language decides, since it decides which fonts and code page are installed.
  if (GetSystemDefaultLangID() != 0x0411) return 1;
  HFONT font = (HFONT)SendMessageA(control, WM_GETFONT, 0, 0);
  if (!font) return 0;
  LOGFONTA face;
  if (GetObjectA(font, sizeof face, &face) == 0) return 0;
  HDC dc = GetDC(dialog);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(dialog, dc);
  face.lfHeight = -MulDiv(9, dpi, 72);
  face.lfCharSet = DEFAULT_CHARSET;
  lstrcpynA(face.lfFaceName, JAPANESE_FACE, LF_FACESIZE);
  HFONT made = CreateFontIndirectA(&face);
  if (!made) return 0;
  SendMessageA(control, WM_SETFONT, (WPARAM)made, 0);
  return 1;
}
