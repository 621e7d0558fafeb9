// The password page: Next (or Finish on the last page) only while the typed text has the digest.
#include <windows.h>
#include <commctrl.h>

#include "wizard.h"
#include "base/run_state.h"
#include "password_check.h"
#include "resources/resource_ids.h"
#include "text/text.h"

namespace {
constexpr UINT_PTR kCheckTimer = 1;
constexpr UINT kCheckDelay = 50;  // ms: after the posted button state has been applied
// On from the first time the page is shown as the last one; the pages never change in a run.
bool finishMode;

DWORD Back(void) { return runState.pageMask & kPageWelcome ? PSWIZB_BACK : 0; }

// With Finish disabled the sheet makes Back the default button, or Cancel without it: Enter in the
// field would leave the page, or close the wizard as if cancelled. The disabled Finish is made the
// default again after the posted buttons, so that Enter does nothing until the password is right.
void KeepFinishDefault(HWND page) { PostMessageA(GetParent(page), DM_SETDEFID, kSheetFinish, 0); }

void PostDisabledFinish(HWND page) {
  PostButtons(page, PSWIZB_DISABLEDFINISH);
  KeepFinishDefault(page);
}

// The sheet's Next button, or its Finish button when it has no Next.
HWND ForwardButton(HWND sheet) {
  HWND button = GetDlgItem(sheet, kSheetNext);
  return button ? button : GetDlgItem(sheet, kSheetFinish);
}
}  // namespace

INT_PTR CALLBACK PasswordPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND sheet = GetParent(page);
  switch (message) {
    case WM_INITDIALOG:
      LocalizeDialog(page, IDD_PASSWORD_PAGE, 1);
      DecorateOnce(page);
      return TRUE;
    case WM_TIMER: {
      // Once per arrival, after the posted buttons: the forward button as the text deserves.
      KillTimer(page, wParam);
      if (HWND button = ForwardButton(sheet)) EnableWindow(button, PasswordMatches(page));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_PASSWORD &&
          (HIWORD(wParam) == EN_CHANGE || HIWORD(wParam) == EN_SETFOCUS)) {
        int matches = PasswordMatches(page);
        if (finishMode) {
          if (matches)
            PostButtons(page, PSWIZB_BACK | PSWIZB_FINISH);
          else
            PostDisabledFinish(page);
        } else if (HWND next = GetDlgItem(sheet, kSheetNext)) {
          EnableWindow(next, matches);
        }
      }
      return FALSE;
    case WM_NOTIFY:
      break;
    default:
      return FALSE;
  }
  const NMHDR *notice = (const NMHDR *)lParam;
  switch (notice->code) {
    case PSN_SETACTIVE: {
      if (runState.pageMask & (kPageInfo | kPageDestination)) {
        PostButtons(page, Back() | PSWIZB_NEXT);
      } else {
        finishMode = true;
        FinishButtons(page, Back() | PSWIZB_DISABLEDFINISH);
        KeepFinishDefault(page);
      }
      SetTimer(page, kCheckTimer, kCheckDelay, 0);
      LocalizeCaption(page, IDD_PASSWORD_PAGE);
      return Answer(page, 0);
    }
    case PSN_WIZFINISH:
      if (PasswordMatches(page) && RunFromPage(page)) return Answer(page, 0);
      PostDisabledFinish(page);
      return Answer(page, -1);
    default:
      return CommonNotice(page, notice);
  }
}
