#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include <windows.h>
#include <commctrl.h>

#include "base/run_state.h"
#include "resources/resource_ids.h"
#include "stub_test_support.h"
#include "text/text.h"
#include "wizard/progress_dialog.h"

namespace {
// Works for the dialog and for its controls alike; text beyond 1023 bytes would be cut.
std::string Text(HWND window) {
  char text[1024] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The progress dialog as the install run makes it, with the bar set up as the expansion sets it
// for a cabinet of ten files.
HWND OpenProgressDialog() {
  // Registers the common control classes; a dialog template that names an unregistered class
  // cannot be created.
  InitCommonControls();
  HWND dialog = CreateDialogParamA(runState.moduleInstance, MAKEINTRESOURCEA(IDD_PROGRESS), 0,
                                   ProgressDialogProc, 0);
  // The reporting procedures take no window argument, so the handle has to be in runState before
  // ShowCabinetStart is called.
  runState.progressDialog = dialog;
  ShowCabinetStart(10);
  return dialog;
}

LRESULT BarPosition(HWND dialog) {
  return SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0);
}

// With FALSE the message returns the upper limit of the range, with TRUE the lower one.
LRESULT BarEnd(HWND dialog) {
  return SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_GETRANGE, FALSE, 0);
}

struct CaptionCase {
  const char *pattern;  // the language file's ProgressCaption pattern, or none
  const char *title;    // the package's Title, or none
  const char *caption;
};

// A doubled percent is plain text, so "100%% %s" still takes one text and gives "100% App",
// whereas the single percent ending "%s 100%" makes that pattern unusable.
TEST(ProgressDialog, CaptionFromTitleAndPattern) {
  // A pattern that asks for anything but one text is not used: the built-in one shows the title.
  const CaptionCase cases[] = {
      {0, "App", "Installing App"},
      {"%s wird installiert", "App", "App wird installiert"},
      {"100%% %s", "App", "100% App"},
      {"%s and %s", "App", "Installing App"},
      {"%d %s", "App", "Installing App"},
      {"%s %n", "App", "Installing App"},
      {"%s 100%", "App", "Installing App"},
      {"Installing", "App", "Installing App"},
      {"Installing %s", 0, ""},  // without a title the window has no caption
  };
  for (const CaptionCase &c : cases) {
    ResetRunState();
    if (c.pattern) UseLanguageFile(std::string("[ProgressCaption]\n0=") + c.pattern + "\n");
    // Title and pattern must be in place before the dialog is opened, as its caption is expected
    // right after. The cast drops const, so nothing may write to this text.
    packageSettings.title = (char *)c.title;
    HWND dialog = OpenProgressDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(c.caption, Text(dialog)) << (c.pattern ? c.pattern : "no language file");
    CloseProgressDialog();
  }
}

TEST(ProgressDialog, LongCaptionIsCutToTheScratchBuffer) {
  ResetRunState();
  UseLanguageFile("[ProgressCaption]\n0=Installing %s\n");
  std::string title(400, 't');
  packageSettings.title = &title[0];
  HWND dialog = OpenProgressDialog();
  // "Installing " takes 11 bytes and the terminator 1, so kScratchSize - 12 letters of the title
  // remain.
  EXPECT_EQ("Installing " + std::string(kScratchSize - 1 - 11, 't'), Text(dialog));
  CloseProgressDialog();
}

// The control paints into a bitmap in memory, so the check does not depend on the dialog being
// visible or uncovered. The colours must match exactly, which needs a screen depth that does not
// round them.
TEST(ProgressDialog, StillFrameOfTheAnimationIsShown) {
  ResetRunState();
  HWND dialog = OpenProgressDialog();
  HWND animation = GetDlgItem(dialog, IDC_ANIMATION);
  RECT area;
  GetClientRect(animation, &area);
  HDC screen = GetDC(0);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right, area.bottom);
  HGDIOBJ old = SelectObject(memory, bitmap);
  SendMessageA(animation, WM_PRINTCLIENT, (WPARAM)memory, PRF_CLIENT);
  // The folder's front and the box, in the colours tools/make-animation draws them with.
  int folder = 0, box = 0;
  for (int y = 0; y < area.bottom; y++) {
    for (int x = 0; x < area.right; x++) {
      COLORREF pixel = GetPixel(memory, x, y);
      // A comparison adds 1 for a match and 0 otherwise, so this counts pixels.
      folder += pixel == RGB(250, 210, 95);
      box += pixel == RGB(205, 150, 90);
    }
  }
  // The bitmap has to be selected out before it can be deleted, and a device context from GetDC is
  // released, not deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(0, screen);
  EXPECT_GT(folder, 100);
  EXPECT_GT(box, 100);
  CloseProgressDialog();
}

TEST(ShowCopyStart, CopyLineAndOneStepPerChunk) {
  struct CopyCase {
    const char *languageFile;  // or none
    const char *line;
  } cases[] = {
      {0, "Copying the package's data to a temporary folder..."},
      {"[CopyProgress]\n1029=Daten werden kopiert...\n", "Daten werden kopiert..."},
      {"[CopyProgress]\n1029=\n",
       "Copying the package's data to a temporary folder..."},  // empty: the built-in one
      {"[FileProgress]\n0=Unpacking %s\n", "Copying the package's data to a temporary folder..."},
  };
  for (const CopyCase &c : cases) {
    ResetRunState();
    if (c.languageFile) UseLanguageFile(c.languageFile);
    HWND dialog = OpenProgressDialog();
    ShowCopyStart(3);
    EXPECT_EQ(c.line, Text(GetDlgItem(dialog, IDC_STATUS_LINE)));
    EXPECT_EQ(3, BarEnd(dialog));
    StepProgress();
    StepProgress();
    EXPECT_EQ(2, BarPosition(dialog));
    CloseProgressDialog();
  }
}

// Both the end and the position are per cabinet: after 3 of 4 the next start must give 0 of 2, or
// the second cabinet would begin with a bar already full.
TEST(ShowCabinetStart, EachCabinetStartsTheBarAgain) {
  ResetRunState();
  HWND dialog = OpenProgressDialog();
  ShowCabinetStart(4);
  for (int i = 0; i < 3; i++) ShowFileProgress();
  EXPECT_EQ(3, BarPosition(dialog));
  EXPECT_EQ(4, BarEnd(dialog));
  ShowCabinetStart(2);
  EXPECT_EQ(0, BarPosition(dialog));
  EXPECT_EQ(2, BarEnd(dialog));
  ShowFileProgress();
  EXPECT_EQ(1, BarPosition(dialog));
  CloseProgressDialog();
}

// The handle in runState must be cleared along with the window, since later reports use it to
// decide whether there is a dialog to update.
TEST(CloseProgressDialog, TheDialogGoesAndTheRunHasNoneAfterwards) {
  ResetRunState();
  HWND dialog = OpenProgressDialog();
  CloseProgressDialog();
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(nullptr, runState.progressDialog);
  // A silent run has no dialog: the reports leave the scratch text alone and only count files.
  strcpy(runState.scratchText, "kept");
  ShowCopyStart(3);
  StepProgress();
  ShowCabinetStart(3);
  ShowFileStart("a.txt");
  ShowFileProgress();
  // Closing a second time, with no dialog left, must do nothing.
  CloseProgressDialog();
  EXPECT_STREQ("kept", runState.scratchText);
  EXPECT_EQ(1u, runState.filesDone);
  EXPECT_EQ(nullptr, runState.progressDialog);
}

// ShowFileStart only changes the line; ShowFileProgress moves the bar and counts. Three starts and
// one progress call therefore end with filesDone at 1.
TEST(ShowFileStart, NamesTheFileBeingWrittenWithoutItsFolders) {
  ResetRunState();
  HWND dialog = OpenProgressDialog();
  ShowCopyStart(3);  // the copy line gives way to the first file's line
  ShowFileStart("sub\\dir\\a.txt");
  EXPECT_EQ("Extracting a.txt", Text(GetDlgItem(dialog, IDC_STATUS_LINE)));
  EXPECT_EQ(0, SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0))
      << "the bar steps when the file is whole";
  ShowFileProgress();
  EXPECT_EQ(1, SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0));
  // The dialog is already open, so the pattern has to be looked up for each file and not just once
  // at the start.
  UseLanguageFile("[FileProgress]\n0=Entpacke %s\n");
  ShowFileStart("b.txt");
  EXPECT_EQ("Entpacke b.txt", Text(GetDlgItem(dialog, IDC_STATUS_LINE)));
  // A pattern that does not take exactly one text gives way to the built-in one.
  UseLanguageFile("[FileProgress]\n0=%s of %d\n");
  ShowFileStart("c.txt");
  EXPECT_EQ("Extracting c.txt", Text(GetDlgItem(dialog, IDC_STATUS_LINE)));
  EXPECT_EQ(1u, runState.filesDone);
  CloseProgressDialog();
}

// The count reaches 2: one file while cancelled, one after the dialog is gone.
TEST(ShowFileProgress, AfterCancelOrWithoutDialogOnlyCounts) {
  ResetRunState();
  HWND dialog = OpenProgressDialog();
  SetDlgItemTextA(dialog, IDC_STATUS_LINE, "before");
  runState.cancelled = 1;
  ShowFileStart("a.txt");
  ShowFileProgress();
  EXPECT_EQ("before", Text(GetDlgItem(dialog, IDC_STATUS_LINE)));
  EXPECT_EQ(0, SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0));
  CloseProgressDialog();
  // Cleared so that the last call meets only the missing dialog and not the cancel flag as well.
  runState.cancelled = 0;
  ShowFileProgress();
  EXPECT_EQ(2u, runState.filesDone);
}

TEST(ShowFileProgress, DbcsTrailBackslashIsNotASeparator) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932";
  ResetRunState();
  HWND dialog = OpenProgressDialog();
  UseLanguageFile("[FileProgress]\n0=%s\n");
  ShowFileStart("dir\\\x95\x5C.txt");  // the second byte of the character is 0x5C
  EXPECT_EQ("\x95\x5C.txt", Text(GetDlgItem(dialog, IDC_STATUS_LINE)));
  // A name longer than the buffer is cut before a character that does not fit whole.
  std::string name;
  while (name.size() < 400) name += "\x95\x5C";
  ShowFileStart(name.c_str());
  // kScratchSize - 1 bytes are free for text, an odd number, so the last two-byte character that
  // fits whole ends one byte earlier.
  EXPECT_EQ(name.substr(0, kScratchSize - 2), Text(GetDlgItem(dialog, IDC_STATUS_LINE)));
  CloseProgressDialog();
}

TEST(ProgressDialog, CancelAsksAndSetsTheFlagOnYesOnly) {
  for (int answer : {IDNO, IDYES}) {
    ResetRunState();
    HWND dialog = OpenProgressDialog();
    BoxCatcher catcher(answer);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(answer == IDYES ? 1 : 0, runState.cancelled);
    EXPECT_TRUE(IsWindow(dialog)) << "the dialog stays up either way";
    bool asked = false;
    for (const SeenBox &box : catcher.boxes())
      asked =
          asked || (box.caption == "Setup" && box.text ==
                                                  "Do you want to stop the installation? The files "
                                                  "extracted so far stay where they are.");
    EXPECT_TRUE(asked);
    CloseProgressDialog();
  }
}

// overwrite is the verdict for this one file. mode is what AskOverwrite returns: 0 after an answer
// for a single file, 2 for yes to all, 1 for no to all.
struct Answer {
  int command;  // what the prompt's WM_COMMAND carries
  int overwrite, mode, cancelled;
};

// The command is compared as a signed number, so -1 lies below 110 and counts as yes. A
// notification code in the high word, as in MAKEWPARAM with 1, adds 65536 and puts the value above
// 112, so the file is kept.
TEST(AskOverwrite, EveryAnswer) {
  const Answer answers[] = {
      {IDC_OVERWRITE_YES, 1, 0, 0},
      {IDC_OVERWRITE_NO, 0, 0, 0},
      {IDC_OVERWRITE_YES_ALL, 1, 2, 0},
      {IDC_OVERWRITE_NO_ALL, 0, 1, 0},
      {IDCANCEL, 0, 0, 1},
      {1, 1, 0, 0},                                 // any command below 110 but Cancel is a yes
      {113, 0, 0, 0},                               // above 112: the file is kept
      {MAKEWPARAM(IDC_OVERWRITE_YES, 1), 0, 0, 0},  // the whole wParam counts
      {-1, 1, 0, 0},                                // a prompt that failed counts as yes
  };
  for (const Answer &a : answers) {
    ResetRunState();
    BoxCatcher catcher(a.command);
    // A value no answer produces, which shows that the verdict is written every time, Cancel
    // included.
    int overwrite = -5;
    // The path must appear on a line of its own, with its ampersand neither doubled nor dropped.
    int mode = AskOverwrite("C:\\Program Files\\App\\readme & notes.txt", &overwrite);
    EXPECT_EQ(a.overwrite, overwrite) << a.command;
    EXPECT_EQ(a.mode, mode) << a.command;
    EXPECT_EQ(a.cancelled, runState.cancelled) << a.command;
    ASSERT_EQ(1u, catcher.boxes().size());
    EXPECT_EQ("Replace File", catcher.boxes()[0].caption);
    EXPECT_NE(std::string::npos,
              catcher.boxes()[0].text.find("\nC:\\Program Files\\App\\readme & notes.txt\n"));
  }
}

// In the Dialog1004 section entry 0 replaces the caption and 1015 the sentence above the path; the
// path itself still follows on the next line.
TEST(AskOverwrite, LanguageFileReplacesThePromptTexts) {
  ResetRunState();
  UseLanguageFile("[Dialog1004]\n0=Datei ersetzen\n1015=Diese Datei ist bereits vorhanden:\n");
  BoxCatcher catcher(IDC_OVERWRITE_NO);
  int overwrite = -5;
  AskOverwrite("C:\\a.txt", &overwrite);
  ASSERT_EQ(1u, catcher.boxes().size());
  EXPECT_EQ("Datei ersetzen", catcher.boxes()[0].caption);
  EXPECT_EQ(0u, catcher.boxes()[0].text.find("Diese Datei ist bereits vorhanden:\nC:\\a.txt\n"));
}
}  // namespace
