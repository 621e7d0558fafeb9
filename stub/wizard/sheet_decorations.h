// The wizard sheet's decorations: the branding label etched into the separator line above the
// buttons, with its web address (if any) as its tooltip, and the sheet centred on the work area.
// The label's text (327) and address (19) are the language file's when it gives them.
#ifndef SATCHEL_STUB_WIZARD_SHEET_DECORATIONS_H
#define SATCHEL_STUB_WIZARD_SHEET_DECORATIONS_H

#include <windows.h>

constexpr int IDC_BRANDING_LABEL = 1023;

// Once per sheet, from the first page's WM_INITDIALOG (the sheet is the page's parent).
void InstallSheetDecorations(HWND page);
// True once the sheet's window procedure has been replaced: the later pages skip the above.
bool SheetDecorated(void);
// The label's address into scratchText: true for an http or https address only (a click opens
// it, so it must not start a program or open a file); false for none or any other text.
bool LoadLinkText(void);
LRESULT CALLBACK SheetWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
