// Placing and decorating the wizard's sheet.
#ifndef SATCHEL_STUB_WIZARD_SHEET_LAYOUT_H
#define SATCHEL_STUB_WIZARD_SHEET_LAYOUT_H

#include <windows.h>

// Centres a window on its parent's client area (a child) or on its visible owner, else the work
// area, and keeps it inside that area (the work area for a top-level window).
void CentreWindow(HWND window);
// The first child whose class is the wizard's separator line, or none.
HWND FindChildByClass(HWND window);
// The branding label's font; the caller deletes it.
HFONT MakeLabelFont(void);

#endif
