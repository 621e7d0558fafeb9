#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <string.h>

#include "sheet_decorations.h"
#include "base/run_state.h"
#include "sheet_layout.h"
#include "text/text.h"

namespace {
// The label is the package's own when its language file names it, and links only to a web
// address: it is clicked as a link, so it must not start a program or open a file.
char brandingLabel[64];
int labelLength;
const char kLabelButtonText[] = "Label";  // never shown: the button draws the label itself
constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | BS_FLAT | BS_OWNERDRAW;
constexpr UINT kToolInfoSize = 44;  // TOOLINFOA up to lParam, which every comctl32 knows

WNDPROC previousSheetProc;

}  // namespace

bool LoadLinkText(void) {
  char *link = runState.scratchText;
  LookupOrLoad(SECTION_STRINGS, kTextBrandingLink, kTextBrandingLink, link, kPathSize);
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, link, 7, "http://", 7) == CSTR_EQUAL ||
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, link, 8, "https://", 8) == CSTR_EQUAL;
}

namespace {

void DrawLabel(HDC dc) {
  HFONT font = MakeLabelFont();
  HGDIOBJ previous = SelectObject(dc, font);
  // The highlight copy clears the label's place on the line in the dialog's own colour; the
  // shadow copy one pixel up and left makes the text look etched, like the line.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
  TextOutA(dc, 5, 1, brandingLabel, labelLength);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  TextOutA(dc, 4, 0, brandingLabel, labelLength);
  SelectObject(dc, previous);
  DeleteObject(font);
}
}  // namespace

bool SheetDecorated(void) { return previousSheetProc != 0; }

void InstallSheetDecorations(HWND page) {
  HWND sheet = GetParent(page);
  LookupOrLoad(SECTION_STRINGS, kTextBrandingLabel, kTextBrandingLabel, brandingLabel,
               sizeof brandingLabel);
  labelLength = lstrlenA(brandingLabel);
  HDC dc = GetDC(sheet);
  HFONT font = MakeLabelFont();
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc, brandingLabel, labelLength, &size);
  SelectObject(dc, previous);
  DeleteObject(font);
  ReleaseDC(sheet, dc);

  previousSheetProc = (WNDPROC)GetWindowLongA(sheet, GWL_WNDPROC);
  SetWindowLongA(sheet, GWL_WNDPROC, (LONG)(LONG_PTR)SheetWindowProc);
  // Without the line there is nowhere for the label to sit: the sheet goes without it.
  if (HWND line = labelLength ? FindChildByClass(sheet) : 0) {
    RECT edge;
    GetWindowRect(line, &edge);
    POINT top = {edge.left, edge.top - size.cy / 2};
    ScreenToClient(sheet, &top);
    HWND label =
        CreateWindowExA(0, "Button", kLabelButtonText, kLabelStyle, 5, top.y, size.cx + 5, size.cy,
                        sheet, (HMENU)IDC_BRANDING_LABEL, runState.moduleInstance, 0);
    // Without an address the label is only a label: no tooltip, and a click does nothing.
    if (LoadLinkText()) {
      HWND tip = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSA, "",
                                 WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, sheet, 0, runState.moduleInstance, 0);
      TOOLINFOA tool;
      memset(&tool, 0, sizeof tool);
      tool.cbSize = kToolInfoSize;
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = sheet;
      tool.uId = (UINT_PTR)label;
      GetClientRect(label, &tool.rect);
      tool.lpszText = runState.scratchText;  // the tooltip keeps its own copy
      SendMessageA(tip, TTM_ADDTOOLA, 0, (LPARAM)&tool);
      SendMessageA(tip, TTM_ACTIVATE, 1, 0);
    }
  }
  CentreWindow(sheet);
}

LRESULT CALLBACK SheetWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM) {
    DrawLabel(((DRAWITEMSTRUCT *)lParam)->hDC);  // the label is the sheet's one owner-drawn control
  } else if (message == WM_COMMAND && LOWORD(wParam) == IDC_BRANDING_LABEL && LoadLinkText()) {
    if ((INT_PTR)ShellExecuteA(0, "open", runState.scratchText, "", "", SW_SHOWNORMAL) <= 32)
      MessageBeep(0xFFFFFFFF);
  }
  return CallWindowProcA(previousSheetProc, window, message, wParam, lParam);
}
