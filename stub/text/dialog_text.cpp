// Dialog captions, control texts, the wizard's title and its Finish button.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "base/run_state.h"
#include "text.h"

namespace {
// Steps shared by LocalizeDialog and LocalizeCaption: the caption from the language file or the
// template, set on the dialog and, for wizard pages, as the sheet title. True when one was set.
bool ApplyCaption(HWND dialog, const char *section, bool sheetTitle) {
  char caption[kPathSize];
  if (LookupText(section, 0, caption, sizeof caption) == 0)
    GetWindowTextA(dialog, caption, sizeof caption);
  if (!caption[0]) return false;
  SetWindowTextA(dialog, caption);
  if (sheetTitle) {
    // Posted, like the wizard buttons: a sheet that changes pages gives the window the new page's
    // own caption after the page's activation has been handled, which a sent title would lose.
    // The text therefore lives on until the sheet reads it. A long title is cut to fit.
    static char title[kPathSize];
    if (packageSettings.title)
      FormatText(title, sizeof title, TITLE_PATTERN, packageSettings.title, caption);
    else
      lstrcpynA(title, caption, sizeof title);
    PostMessageA(GetParent(dialog), PSM_SETTITLEA, 0, (LPARAM)title);
  }
  return true;
}

void DialogSection(char *section, int dialogNumber) {
  FormatText(section, 20, SECTION_DIALOG_PATTERN, dialogNumber);
}
}  // namespace

int LocalizeDialog(HWND dialog, int dialogNumber, int sheetTitle) {
  HWND child = GetWindow(dialog, GW_CHILD);
  char section[20];
  DialogSection(section, dialogNumber);
  ApplyCaption(dialog, section, sheetTitle != 0);
  for (; child; child = GetWindow(child, GW_HWNDNEXT)) {
    int id = (int)GetWindowLongA(child, GWL_ID);
    ApplyJapaneseFont(dialog, child);
    if (LookupText(section, id, runState.scratchText, kPathSize) > 0)
      SetWindowTextA(child, runState.scratchText);
  }
  return 0;
}

int LocalizeCaption(HWND page, int dialogNumber) {
  char section[20];
  DialogSection(section, dialogNumber);
  return ApplyCaption(page, section, true) ? 1 : 0;
}

void SetItemText(HWND window, int control, int textNumber) {
  char text[kPathSize] = "";
  LoadStringA(runState.moduleInstance, (UINT)textNumber, text, sizeof text);
  LookupText(SECTION_STRINGS, textNumber, text, sizeof text);  // replaces it, when there is a file
  SetDlgItemTextA(window, control, text);
}

void SetFinishText(HWND sheet) {
  bool run = packageSettings.runCommand != 0;
  int number = run ? kTextFinishRun : kTextFinishPlain;
  char text[kPathSize] = "";
  LoadStringA(runState.moduleInstance, (UINT)number, text, sizeof text);
  LookupText(SECTION_FINISH, run ? 2 : 1, text, sizeof text);  // replaces it, when there is a file
  SendMessageA(sheet, PSM_SETFINISHTEXTA, 0, (LPARAM)text);
}
