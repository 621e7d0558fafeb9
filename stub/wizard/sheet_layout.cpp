#include <windows.h>
#include <string.h>

#include "sheet_layout.h"

namespace {
// The line above the wizard's buttons is a static control.
const char kSeparatorClass[] = "Static";

// Keeps [*start, *start + size) inside [low, high), the low edge first.
void Clamp(LONG *start, LONG size, LONG low, LONG high) {
  if (*start < low)
    *start = low;
  else if (*start + size > high)
    *start = high - size;
}
}  // namespace

void CentreWindow(HWND window) {
  bool child = GetWindowLongA(window, GWL_STYLE) & WS_CHILD;
  HWND reference = child ? GetParent(window) : GetWindow(window, GW_OWNER);
  RECT own, area, centre;
  GetWindowRect(window, &own);
  if (child) {
    GetClientRect(reference, &area);
    centre = area;
  } else {
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    LONG style = reference ? GetWindowLongA(reference, GWL_STYLE) : 0;
    // A hidden or minimised owner says nothing about where the person looks.
    if ((style & WS_VISIBLE) && !(style & WS_MINIMIZE))
      GetWindowRect(reference, &centre);
    else
      centre = area;
  }
  LONG width = own.right - own.left, height = own.bottom - own.top;
  LONG x = (centre.left + centre.right) / 2 - width / 2;
  LONG y = (centre.top + centre.bottom) / 2 - height / 2;
  Clamp(&x, width, area.left, area.right);
  Clamp(&y, height, area.top, area.bottom);
  SetWindowPos(window, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND FindChildByClass(HWND window) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[20];
    if (GetClassNameA(child, name, sizeof name) && lstrcmpiA(name, kSeparatorClass) == 0)
      return child;
  }
  return 0;
}

HFONT MakeLabelFont(void) {
  LOGFONTA font;
  memset(&font, 0, sizeof font);
  font.lfHeight = 13;
  font.lfPitchAndFamily = FF_SWISS;
  return CreateFontIndirectA(&font);
}
