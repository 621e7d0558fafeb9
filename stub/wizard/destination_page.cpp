// The destination page: the folder to expand into, checked and, when asked, created on Finish.
#include <windows.h>
#include <commctrl.h>

#include "wizard.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "folder_text.h"
#include "resources/resource_ids.h"
#include "text/text.h"

namespace {
// Reads the folder, asks about a missing one and makes it: false to stay on the page.
bool FolderReady(HWND page) {
  char *folder = runState.chosenFolder;
  GetDlgItemTextA(page, IDC_FOLDER_FIELD, folder, kPathSize);
  // Windows drops blanks after a path's last name only: "C:\App  \a.txt" is not found in the
  // folder that "C:\App  " made, and leading blanks make a relative path. What is made and
  // expanded into is the text without them, as it is checked.
  TrimLeadingSpace(folder);
  TrimTrailingSpace(folder);
  int state = CheckFolderText(folder);
  if (state == kDriveMissing) {
    ShowMessage(page, kTextDriveMissing, kTextNoticeCaption, MB_ICONERROR);
    return false;
  }
  if (state != kFolderMissing) return true;
  if (ShowMessage(page, kTextCreateFolderQuestion, kTextNoticeCaption, MB_YESNO) != IDYES)
    return false;
  if (MakeFolderPath(folder) == 0) return true;
  ShowMessage(page, kTextFolderNotCreated, kTextNoticeCaption, MB_OK);
  return false;
}
}  // namespace

INT_PTR CALLBACK DestinationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      LocalizeDialog(page, IDD_DESTINATION_PAGE, 1);
      if (runState.chosenFolder) SetDlgItemTextA(page, IDC_FOLDER_FIELD, runState.chosenFolder);
      DecorateOnce(page);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_BROWSE) BrowseForFolder(page, IDC_FOLDER_FIELD);
      return TRUE;
    case WM_NOTIFY:
      break;
    default:
      return FALSE;
  }
  const NMHDR *notice = (const NMHDR *)lParam;
  switch (notice->code) {
    case PSN_SETACTIVE:
      FinishButtons(page,
                    PSWIZB_FINISH | (runState.pageMask == kPageDestination ? 0 : PSWIZB_BACK));
      LocalizeCaption(page, IDD_DESTINATION_PAGE);
      return Answer(page, 0);
    case PSN_WIZNEXT:
    case PSN_WIZFINISH:
      if (!FolderReady(page) || !RunFromPage(page)) return Answer(page, -1);
      return Answer(page, 0);
    default:
      return CommonNotice(page, notice);
  }
}
