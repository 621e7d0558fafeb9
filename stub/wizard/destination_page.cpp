// The destination page: the folder to expand into, checked and, when asked, created on Finish.
#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include "wizard.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "base/system_error.h"
#include "folder_text.h"
#include "resources/resource_ids.h"
#include "text/text.h"

namespace {
bool Refuse(HWND page, int text) {
  ShowMessage(page, text, kTextNoticeCaption, MB_ICONERROR);
  return false;
}

// Reads the folder, asks about a missing one and makes it: false to stay on the page.
bool FolderReady(HWND page) {
  char *folder = runState.chosenFolder, *text = runState.scratchText;
  // Read into the larger buffer first: a text set or pasted past the field's limit would be read
  // cut, without a word, and the cut path made and expanded into.
  if (GetDlgItemTextA(page, IDC_FOLDER_FIELD, text, kScratchSize) >= kPathSize)
    return Refuse(page, kTextFolderTooLong);
  strcpy(folder, text);
  // Windows drops blanks after a path's last name only: "C:\App  \a.txt" is not found in the
  // folder that "C:\App  " made, and leading blanks make a relative path. What is made and
  // expanded into is the text without them, as it is checked.
  TrimLeadingSpace(folder);
  TrimTrailingSpace(folder);
  int state = CheckFolderText(folder);
  if (state == kDriveMissing) {
    NoteFailureCode(folder, 0);
    return Refuse(page, kTextDriveMissing);
  }
  // Without a drive or a share ("Apps", "\Apps", "C:Apps") the folder would be found from the
  // current folder, the package's own one as often as not.
  if (!IsFullPath(folder)) return Refuse(page, kTextFolderNotFull);
  if (!FolderFits(folder)) return Refuse(page, kTextFolderTooLong);
  if (state != kFolderMissing) return true;
  NoteFailureCode(folder, 0);  // the question names the folder
  if (ShowMessage(page, kTextCreateFolderQuestion, kTextNoticeCaption, MB_YESNO) != IDYES)
    return false;
  if (MakeFolderPath(folder) == 0) return true;
  NoteFailure(folder);  // with the system's reason
  ShowMessage(page, kTextFolderNotCreated, kTextNoticeCaption, MB_OK);
  return false;
}
}  // namespace

INT_PTR CALLBACK DestinationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      LocalizeDialog(page, IDD_DESTINATION_PAGE, 1);
      // No more than the folder's buffer holds can be typed.
      SendDlgItemMessageA(page, IDC_FOLDER_FIELD, EM_LIMITTEXT, kPathSize - 1, 0);
      // A folder from the command line is the default, checked on Install as a typed one is.
      SetDlgItemTextA(page, IDC_FOLDER_FIELD,
                      runState.commandFolder ? runState.commandFolder : runState.chosenFolder);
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
