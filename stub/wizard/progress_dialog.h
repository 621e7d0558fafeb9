// The progress dialog of the install run and the overwrite prompt of the cabinet expansion.
#ifndef SATCHEL_STUB_WIZARD_PROGRESS_DIALOG_H
#define SATCHEL_STUB_WIZARD_PROGRESS_DIALOG_H

#include <windows.h>

// Dialog procedure of the modeless progress dialog (IDD_PROGRESS); FALSE for every message.
INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A file has been written and closed: its name (as stored in the cabinet) on the status line and
// one step of the bar while the dialog is up and nothing was cancelled; filesDone counts it always.
void ShowFileProgress(const char *name);

// Asks about an existing file at path; *overwriteThis is 1 to overwrite it, 0 to keep it. Returns
// the new overwriteMode (0 ask, 1 never, 2 always); Cancel sets runState.cancelled.
int AskOverwrite(const char *path, int *overwriteThis);

// Dialog procedure of the overwrite prompt (IDD_OVERWRITE_PROMPT); the path is its creation
// parameter.
INT_PTR CALLBACK OverwritePromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
