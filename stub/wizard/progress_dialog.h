// The progress dialog of the install run and the overwrite prompt of the cabinet expansion. The
// install run hands the procedures below to the extraction, which reports through them; each one
// leaves the dialog alone while it is not up (runState.progressDialog is none).
#ifndef SATCHEL_STUB_WIZARD_PROGRESS_DIALOG_H
#define SATCHEL_STUB_WIZARD_PROGRESS_DIALOG_H

#include <windows.h>
#include <stdint.h>

// Dialog procedure of the modeless progress dialog (IDD_PROGRESS); FALSE for every message.
INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The segment copy begins: the copy line on the status line, a bar of `chunks` steps.
void ShowCopyStart(uint32_t chunks);
// One chunk of a segment has been copied: one step of the bar.
void StepProgress(void);
// A segment's cabinet is expanded: the bar starts again, at one step for each of its files.
void ShowCabinetStart(uint32_t files);

// A file is being written: "Extracting <name>" (its name as stored in the cabinet, without its
// folders) on the status line while the dialog is up and nothing was cancelled.
void ShowFileStart(const char *name);
// A file has been written and closed: one step of the bar while the dialog is up and nothing was
// cancelled; filesDone counts it always.
void ShowFileProgress(void);

// Asks about an existing file at path; *overwriteThis is 1 to overwrite it, 0 to keep it. Returns
// the new overwriteMode (0 ask, 1 never, 2 always); Cancel sets runState.cancelled.
int AskOverwrite(const char *path, int *overwriteThis);

// The expansion is over: the dialog goes, and runState.progressDialog is none again.
void CloseProgressDialog(void);

// Dialog procedure of the overwrite prompt (IDD_OVERWRITE_PROMPT); the path is its creation
// parameter.
INT_PTR CALLBACK OverwritePromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
