// The wizard: a property sheet of up to four pages, chosen by the package's records, whose last
// page starts the install run.
#ifndef SATCHEL_STUB_WIZARD_WIZARD_H
#define SATCHEL_STUB_WIZARD_WIZARD_H

#include <windows.h>
#include <stdint.h>

// The install run, which the last page starts (the run sequence's InstallRun).
typedef int32_t (*InstallRunProc)(HWND owner);

// Assembles the pages from the settings and shows the wizard when there is at least one; a page's
// final notification starts installRun. *pages receives the number of pages; the result is the
// wizard's (positive for Finish).
int32_t RunWizard(uint32_t *pages, InstallRunProc installRun);

INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK InfoPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PasswordPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DestinationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// What the pages share.
constexpr uint32_t kPageWelcome = 1, kPagePassword = 2, kPageInfo = 4, kPageDestination = 8;
constexpr int kSheetBack = 12323, kSheetNext = 12324, kSheetFinish = 12325;  // the sheet's own
// Posts the wizard buttons: the sheet applies them after the notification has been handled.
void PostButtons(HWND page, DWORD buttons);
// The buttons of a last page: the Finish text, then the buttons posted.
void FinishButtons(HWND page, DWORD buttons);
// The answer to a notification (DWL_MSGRESULT); TRUE, which says the page answered.
INT_PTR Answer(HWND page, LONG_PTR result);
// The sheet decorations, by the first page that is initialised.
void DecorateOnce(HWND page);
// The install run from a page's final notification. The sheet is disabled meanwhile, so that a
// second Finish cannot start it again and Cancel cannot close the sheet under it; false when a
// run is already going on.
bool RunFromPage(HWND page);
// PSN_KILLACTIVE, PSN_RESET and PSN_QUERYCANCEL, the same on every page; FALSE for others.
INT_PTR CommonNotice(HWND page, const NMHDR *notice);

#endif
