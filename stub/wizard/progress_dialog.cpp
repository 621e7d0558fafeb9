// The progress dialog of the install run and the overwrite prompt of the cabinet expansion.
#include "wizard/progress_dialog.h"

#include <commctrl.h>

#include "base/run_state.h"
#include "resources/resource_ids.h"
#include "text/text.h"

namespace {
// Caption of the progress dialog when the package has no Title: the window stays unnamed rather
// than show a made-up name the author did not give.
const char kUntitledCaption[] = "%s";
// The animation's frame that stands as a still picture while the segments are copied: the clip's
// one whole frame, so it draws without the frames before it.
const int kStillFrame = 0;

// True when a pattern asks for exactly one text argument: one %s, and otherwise only %%. A
// language file's pattern is formatted with one argument, so anything else (%d, %s%s, %n, a
// lone % at the end) would read past it. '%' is never a trail byte of a double-byte character,
// so walking bytes is safe under every code page.
bool TakesOneText(const char *pattern) {
  int texts = 0;
  for (const char *p = pattern; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == 's')
      ++texts;
    else if (*p != '%')
      return false;
  }
  return texts == 1;
}

// The progress pattern of a language-file section, or the built-in one when the file has none
// or offers one that does not take exactly one text.
void LoadProgressPattern(const char *section, int text, char *pattern) {
  if (LookupText(section, 0, pattern, 50) > 0 && TakesOneText(pattern)) return;
  pattern[0] = 0;
  LoadStringA(runState.moduleInstance, (UINT)text, pattern, kPathSize);
}

// Formats pattern with one text into scratchText, cut to fit; a cut never leaves half of a
// double-byte character behind.
const char *ComposeScratch(const char *pattern, const char *text) {
  char *out = runState.scratchText;
  FormatText(out, kScratchSize, pattern, text);
  for (char *p = out; *p; p = CharNextA(p)) {
    if (IsDBCSLeadByte((BYTE)*p) && !p[1]) {
      *p = 0;
      break;
    }
  }
  return out;
}

void SetProgressCaption(HWND dialog) {
  if (packageSettings.title) {
    char pattern[kPathSize];
    LoadProgressPattern(SECTION_PROGRESS_CAPTION, kTextProgressPattern, pattern);
    SetWindowTextA(dialog, ComposeScratch(pattern, packageSettings.title));
  } else {
    SetWindowTextA(dialog, ComposeScratch(kUntitledCaption, ""));
  }
}

// The part of a cabinet name after its last backslash. CharNextA keeps a 0x5C trail byte of a
// double-byte character (code page 932) from being taken for a separator.
const char *NamePart(const char *name) {
  const char *part = name;
  for (const char *p = name; *p; p = CharNextA(p))
    if (*p == '\\') part = p + 1;
  return part;
}

void ShowCopyLine(HWND dialog) {
  HWND status = GetDlgItem(dialog, IDC_STATUS_LINE);
  if (!status) return;
  char *line = runState.scratchText;
  LookupOrLoad(SECTION_COPY_LINE, IDC_STATUS_LINE, kTextCopyLine, line, kScratchSize);
  SetWindowTextA(status, line);
}
}  // namespace

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    LocalizeDialog(dialog, IDD_PROGRESS, 0);
    HWND animation = GetDlgItem(dialog, IDC_ANIMATION);
    SendMessageA(animation, ACM_OPENA, 0, (LPARAM)MAKEINTRESOURCEA(IDA_PROGRESS_ANIMATION));
    SendMessageA(animation, ACM_PLAY, 1, MAKELONG(kStillFrame, kStillFrame));
    SetProgressCaption(dialog);
  } else if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    // The dialog stays up either way; the extraction loops see the flag and wind down.
    if (ShowMessage(dialog, kTextCancelQuestion, kTextNoticeCaption, MB_YESNO) == IDYES)
      runState.cancelled = 1;
  }
  return FALSE;
}

void ShowCopyStart(uint32_t chunks) {
  HWND dialog = runState.progressDialog;
  if (!dialog) return;
  ShowCopyLine(dialog);
  SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, chunks));
  SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETSTEP, 1, 0);
}

void StepProgress(void) {
  HWND dialog = runState.progressDialog;
  if (dialog) SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_STEPIT, 0, 0);
}

void ShowCabinetStart(uint32_t files) {
  HWND dialog = runState.progressDialog;
  if (!dialog) return;
  SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, files));
  SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETSTEP, 1, 0);
  SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETPOS, 0, 0);
}

void ShowFileStart(const char *name) {
  HWND dialog = runState.progressDialog;
  if (dialog && !runState.cancelled) {
    char pattern[kPathSize];
    LoadProgressPattern(SECTION_FILE_PROGRESS, kTextFileLine, pattern);
    SetDlgItemTextA(dialog, IDC_STATUS_LINE, ComposeScratch(pattern, NamePart(name)));
  }
}

void ShowFileProgress(void) {
  HWND dialog = runState.progressDialog;
  if (dialog && !runState.cancelled)
    SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_STEPIT, 0, 0);
  runState.filesDone++;
}

int AskOverwrite(const char *path, int *overwriteThis) {
  INT_PTR answer = DialogBoxParamA(runState.moduleInstance, MAKEINTRESOURCEA(IDD_OVERWRITE_PROMPT),
                                   runState.progressDialog, OverwritePromptProc, (LPARAM)path);
  *overwriteThis = 0;
  if (answer == IDCANCEL) {
    runState.cancelled = 1;
    return 0;
  }
  // A prompt that could not be shown (-1) counts as Yes: the package's file is written.
  if (answer < IDC_OVERWRITE_NO || answer == IDC_OVERWRITE_YES_ALL) *overwriteThis = 1;
  if (answer == IDC_OVERWRITE_YES_ALL) return 2;
  return answer == IDC_OVERWRITE_NO_ALL ? 1 : 0;
}

void CloseProgressDialog(void) {
  if (runState.progressDialog) DestroyWindow(runState.progressDialog);
  runState.progressDialog = 0;
}

INT_PTR CALLBACK OverwritePromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    LocalizeDialog(dialog, IDD_OVERWRITE_PROMPT, 0);
    SetDlgItemTextA(dialog, IDC_OVERWRITE_PATH, (const char *)lParam);
    // Keyboard users start on the default button.
    SetFocus(GetDlgItem(dialog, IDC_OVERWRITE_YES));
    return FALSE;
  }
  if (message == WM_COMMAND) {
    EndDialog(dialog, (INT_PTR)wParam);
    return TRUE;
  }
  return FALSE;
}
