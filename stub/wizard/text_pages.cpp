// The welcome page (the welcome text, or the filled summary) and the information page.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include "wizard.h"
#include "base/run_state.h"
#include "resources/resource_ids.h"
#include "rich_text.h"
#include "text/text.h"

namespace {
constexpr COLORREF kWhite = 0xFFFFFF;

HWND WhiteView(HWND page, int control) {
  HWND view = GetDlgItem(page, control);
  SendMessageA(view, EM_SETBKGNDCOLOR, 0, kWhite);
  return view;
}

void WelcomeButtons(HWND page) {
  if (runState.pageMask == kPageWelcome)
    FinishButtons(page, PSWIZB_FINISH);
  else
    PostButtons(page, PSWIZB_NEXT);
}

void InfoButtons(HWND page) {
  DWORD back = runState.pageMask & (kPageWelcome | kPagePassword) ? PSWIZB_BACK : 0;
  // As the last page it starts the installation, and its button says so, as on every other
  // last page; before the destination page it is Next, with text 323.
  if (!(runState.pageMask & kPageDestination)) return FinishButtons(page, PSWIZB_FINISH | back);
  SetItemText(GetParent(page), kSheetNext, kTextInfoLeave);
  PostButtons(page, PSWIZB_NEXT | back);
}

// The two pages differ only in their text and their buttons.
INT_PTR TextPage(HWND page, UINT message, LPARAM lParam, int dialog, void (*buttons)(HWND)) {
  if (message == WM_INITDIALOG) {
    LocalizeDialog(page, dialog, 1);
    if (dialog == IDD_WELCOME_PAGE) {
      HWND view = WhiteView(page, IDC_SUMMARY_VIEW);
      if (packageSettings.welcomeText)
        StreamIntoView(view, packageSettings.welcomeText);
      else
        BuildSummary(view);
    } else {
      StreamIntoView(WhiteView(page, IDC_INFO_VIEW), packageSettings.infoText);
    }
    DecorateOnce(page);
    return TRUE;
  }
  if (message != WM_NOTIFY) return FALSE;
  const NMHDR *notice = (const NMHDR *)lParam;
  switch (notice->code) {
    case PSN_SETACTIVE:
      buttons(page);
      LocalizeCaption(page, dialog);
      return Answer(page, 0);
    case PSN_WIZFINISH:
      // The sheet finishes whatever the run's result; a Finish during the run is refused.
      return Answer(page, !RunFromPage(page));
    default:
      return CommonNotice(page, notice);
  }
}
}  // namespace

INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  return TextPage(page, message, lParam, IDD_WELCOME_PAGE, WelcomeButtons);
}

INT_PTR CALLBACK InfoPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  return TextPage(page, message, lParam, IDD_INFO_PAGE, InfoButtons);
}
