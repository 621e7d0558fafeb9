// Assembly of the wizard, and what its pages have in common.
#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include "wizard.h"
#include "base/common_controls.h"
#include "base/run_state.h"
#include "package_format.h"
#include "resources/resource_ids.h"
#include "sheet_decorations.h"
#include "text/text.h"

namespace {
bool installing;
InstallRunProc startInstallRun;  // what RunWizard was handed

struct PageKind {
  int dialog;
  DLGPROC procedure;
};
// In this order, each with its bit of pageMask (1, 2, 4, 8).
const PageKind kPages[4] = {{IDD_WELCOME_PAGE, WelcomePageProc},
                            {IDD_PASSWORD_PAGE, PasswordPageProc},
                            {IDD_INFO_PAGE, InfoPageProc},
                            {IDD_DESTINATION_PAGE, DestinationPageProc}};

bool HasWelcomePage(void) {
  const PackageSettings &s = packageSettings;
  bool text = s.welcomeText || s.summaryDetail1 || s.summaryDetail2 || s.summaryDetail3 ||
              s.summaryDetail4 || s.summaryDetail5 || s.summaryDetail6;
  return text && !(s.optionFlags & kOptionNoWelcome);
}
}  // namespace

void PostButtons(HWND page, DWORD buttons) {
  PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, (LPARAM)buttons);
}

void FinishButtons(HWND page, DWORD buttons) {
  HWND sheet = GetParent(page);
  SetFinishText(sheet);
  // Setting the Finish text hides Back as well; a page that keeps Back shows it again, and the
  // posted buttons then enable it.
  if (buttons & PSWIZB_BACK)
    SetWindowPos(GetDlgItem(sheet, kSheetBack), 0, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  PostButtons(page, buttons);
}

INT_PTR Answer(HWND page, LONG_PTR result) {
  SetWindowLongA(page, DWL_MSGRESULT, (LONG)result);
  return TRUE;
}

void DecorateOnce(HWND page) {
  if (!SheetDecorated()) InstallSheetDecorations(page);
}

bool RunFromPage(HWND page) {
  if (installing) return false;
  installing = true;
  HWND sheet = GetParent(page);
  EnableWindow(sheet, FALSE);
  startInstallRun(page);
  EnableWindow(sheet, TRUE);
  installing = false;
  return true;
}

INT_PTR CommonNotice(HWND page, const NMHDR *notice) {
  switch (notice->code) {
    case PSN_KILLACTIVE:
    case PSN_RESET:
      return Answer(page, 0);
    case PSN_QUERYCANCEL:
      return Answer(page, installing);  // TRUE keeps the sheet open while the run works
    default:
      return FALSE;
  }
}

int32_t RunWizard(uint32_t *pages, InstallRunProc installRun) {
  startInstallRun = installRun;
  const bool present[4] = {HasWelcomePage(), packageSettings.passwordDigest != 0,
                           packageSettings.infoText != 0, runState.chosenFolder != 0};
  // Records of 40 bytes, one after the other: the sheet steps through them by their size.
  PROPSHEETPAGEA_V1 table[4];
  uint32_t count = 0;
  runState.pageMask = 0;
  for (int i = 0; i < 4; i++) {
    if (!present[i]) continue;
    PROPSHEETPAGEA_V1 &record = table[count++];
    memset(&record, 0, sizeof record);
    record.dwSize = sizeof record;
    record.dwFlags = PSP_USETITLE;
    record.hInstance = runState.moduleInstance;
    record.pszTemplate = MAKEINTRESOURCEA(kPages[i].dialog);
    record.pfnDlgProc = kPages[i].procedure;
    runState.pageMask |= 1u << i;
  }
  *pages = count;
  if (count == 0) return 0;
  PROPSHEETHEADERA header;
  memset(&header, 0, sizeof header);
  header.dwSize = PROPSHEETHEADERA_V1_SIZE;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_NOAPPLYNOW;
  header.pszCaption = "";
  header.nPages = count;
  header.ppsp = (LPCPROPSHEETPAGEA)table;
  // From the comctl32 that start-up loaded from the system folder.
  typedef INT_PTR(WINAPI * PropertySheetProc)(LPCPROPSHEETHEADERA);
  PropertySheetProc show = (PropertySheetProc)(void *)CommonControlsFunction("PropertySheetA");
  return show ? (int32_t)show(&header) : -1;
}
