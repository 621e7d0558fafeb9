// The wizard sheet's decorations: the branding label etched into the separator line above the
// buttons, with the link text as its tooltip, and the sheet centred on the work area.
#ifndef SATCHEL_STUB_WIZARD_SHEET_DECORATIONS_H
#define SATCHEL_STUB_WIZARD_SHEET_DECORATIONS_H

#include <windows.h>

constexpr int IDC_BRANDING_LABEL = 1023;

// Once per sheet, from the first page's WM_INITDIALOG (the sheet is the page's parent).
void InstallSheetDecorations(HWND page);
// True once the sheet's window procedure has been replaced: the later pages skip the above.
bool SheetDecorated(void);
LRESULT CALLBACK SheetWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
