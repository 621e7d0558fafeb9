/*
 * Checks where the stub's visible texts come from: the built-in ones, or a language file once
 * runState names one. The same question is put to plain lookups, message boxes, dialogs, property
 * sheet texts and the Japanese font. Tests that use the run state reset it first, then call
 * UseLanguageFile to switch the source. Message tests keep a BoxCatcher alive, since a shown box
 * blocks the test until it is answered; dialog and sheet tests work on hidden windows built in
 * memory, which they must destroy themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include <commctrl.h>
#include <prsht.h>

#include "base/run_state.h"
#include "base/system_error.h"
#include "stub_test_support.h"
#include "text/text.h"

namespace {
// A result of 0 with the buffer untouched lets a caller put its default text there before the
// lookup.
TEST(LookupText, WithoutLanguageFileLeavesTheBuffer) {
  ResetRunState();
  char buffer[16] = "built-in";
  EXPECT_EQ(0, LookupText(SECTION_MESSAGES, 14, buffer, sizeof buffer));
  EXPECT_STREQ("built-in", buffer);
}

TEST(LookupText, ReadsKeysCutsToCapacity) {
  ResetRunState();
  UseLanguageFile("[messages]\n14 = Paket kaputt \n33=\n[Captions]\n1=" + std::string(80, 'c') +
                  "\n");
  char buffer[512] = "built-in";
  EXPECT_EQ(12, LookupText(SECTION_MESSAGES, 14, buffer, sizeof buffer));
  EXPECT_STREQ("Paket kaputt", buffer) << "section names ignore case, blanks are trimmed";
  // Refilled before each lookup, since only a buffer with text in it can show that a lookup with a
  // language file empties it.
  strcpy(buffer, "built-in");
  EXPECT_EQ(0, LookupText(SECTION_MESSAGES, 33, buffer, sizeof buffer));
  EXPECT_STREQ("", buffer) << "an empty value reads as missing, and empties the buffer";
  strcpy(buffer, "built-in");
  EXPECT_EQ(0, LookupText(SECTION_MESSAGES, 99, buffer, sizeof buffer));
  EXPECT_STREQ("", buffer);
  char caption[50];
  // The capacity counts the ending zero: of the 80 letters in the file, 49 fit into 50 bytes.
  EXPECT_EQ(49, LookupText(SECTION_CAPTIONS, 1, caption, sizeof caption));
  EXPECT_EQ(std::string(49, 'c'), caption);
}

TEST(ShowMessage, BuiltInTextsAndLanguageFile) {
  ResetRunState();
  {
    BoxCatcher catcher;
    EXPECT_EQ(IDOK, ShowMessage(0, kCodeBadBlock, kTextErrorCaption, MB_ICONEXCLAMATION));
    ASSERT_EQ(1u, catcher.boxes().size());
    EXPECT_EQ("Setup", catcher.boxes()[0].caption);
    EXPECT_NE(std::string::npos, catcher.boxes()[0].text.find("damaged"));
  }
  {
    BoxCatcher catcher;
    ShowMessage(0, kCodeExtensionLoad, kTextErrorCaption, MB_ICONEXCLAMATION);
    ASSERT_EQ(1u, catcher.boxes().size());
    EXPECT_NE(std::string::npos, catcher.boxes()[0].text.find("extension library"))
        << "code 1 has a message of its own, not the caption text";
  }
  // The message code is the key, so kCodeBadBlock finds 14. The file has no key for kCodeNoData
  // and none under Captions, and such gaps come out empty instead of falling back to the built-in
  // text.
  UseLanguageFile("[Messages]\n14=Kaputt\n[Captions]\n");
  {
    BoxCatcher catcher;
    ShowMessage(0, kCodeBadBlock, kTextErrorCaption, MB_OK);
    ShowMessage(0, kCodeNoData, kTextErrorCaption, MB_OK);
    ASSERT_EQ(2u, catcher.boxes().size());
    EXPECT_EQ("Kaputt", catcher.boxes()[0].text);
    EXPECT_EQ("", catcher.boxes()[0].caption) << "a missing key replaces the built-in caption";
    EXPECT_EQ("", catcher.boxes()[1].text);
  }
}

TEST(ShowMessage, SilentShowsNothing) {
  ResetRunState();
  runState.silent = 1;
  BoxCatcher catcher;
  NoteFailure("C:\\Apps\\a.txt");
  EXPECT_EQ(0, ShowMessage(0, kCodeBadBlock, kTextErrorCaption, MB_YESNO));
  // The catcher looks every 20 ms, so this gives it several rounds to find a box that should not
  // be there.
  Sleep(100);
  EXPECT_TRUE(catcher.boxes().empty());
  WCHAR text[64] = L"";
  AppendFailure(text, 64);
  EXPECT_TRUE(text[0] == 0) << "what a silent run noted is forgotten with its message";
}

// A noted failure is shown under the next message, the subject and the system's reason on lines
// of their own, once; the stub's own finding (no system error) shows the subject alone.
TEST(ShowMessage, NamesTheNotedFailureOnce) {
  ResetRunState();
  char reason[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0,
                 ERROR_SHARING_VIOLATION, 0, reason, sizeof reason, 0);
  // The system ends its reason with a line break, which the message does not show. The cast
  // matters for letters above 127: as signed chars they would be negative, count as blanks and be
  // cut off too.
  std::string cause = reason;
  while (!cause.empty() && (unsigned char)cause.back() <= ' ') cause.pop_back();
  const char kWritten[] =
      "Extraction failed: Setup could not write the file below. Close any program that uses it, "
      "or choose another folder, and try again.";
  BoxCatcher catcher;
  NoteFailureCode("C:\\Apps\\held.dll", ERROR_SHARING_VIOLATION);
  ShowMessage(0, kCodeReaderBase + 8, kTextErrorCaption, MB_OK);
  NoteFailureCode("docs\\linked", 0);
  ShowMessage(0, kCodeFolderLink, kTextErrorCaption, MB_OK);
  // The same code as the first message, now with nothing noted, so the two texts differ only by
  // the note.
  ShowMessage(0, kCodeReaderBase + 8, kTextErrorCaption, MB_OK);
  std::vector<SeenBox> boxes = catcher.boxes();
  ASSERT_EQ(3u, boxes.size());
  EXPECT_EQ(std::string(kWritten) + "\n\nC:\\Apps\\held.dll\n" + cause, boxes[0].text);
  EXPECT_NE(std::string::npos, boxes[1].text.find("try again.\n\ndocs\\linked"));
  EXPECT_EQ(std::string::npos, boxes[1].text.find("linked\n")) << "no reason line";
  EXPECT_EQ(kWritten, boxes[2].text) << "a note is shown once";
}

INT_PTR CALLBACK PlainDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A dialog made in memory: caption "Template", statics 10 and 11 and a button 12.
HWND MakeDialog() {
  static WORD buffer[512];
  memset(buffer, 0, sizeof buffer);
  WORD *p = buffer;
  DLGTEMPLATE *dialog = (DLGTEMPLATE *)p;
  // Without WS_VISIBLE the dialog stays hidden. DS_SETFONT obliges the template to carry a point
  // size and a typeface name right after the caption.
  dialog->style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  // Must equal the number of entries in items below.
  dialog->cdit = 3;
  dialog->cx = 100;
  dialog->cy = 60;
  p = (WORD *)(dialog + 1);
  *p++ = 0;  // no menu
  *p++ = 0;  // default class
  // Template strings are 16-bit even for the ANSI call. The zero is copied before the loop ends,
  // so p then stands on the next field.
  for (const char *c = "Template";; c++) {
    *p++ = (WORD)*c;
    if (!*c) break;
  }
  *p++ = 8;
  for (const char *c = "MS Shell Dlg";; c++) {
    *p++ = (WORD)*c;
    if (!*c) break;
  }
  const struct {
    WORD id;
    WORD cls;
    const char *text;
  } items[] = {{10, 0x0082, "ten"}, {11, 0x0082, "eleven"}, {12, 0x0080, "twelve"}};
  for (const auto &item : items) {
    // Each item must start on a 4-byte boundary: an address ending in 6 moves up to 8, and one
    // ending in 8 stays.
    p = (WORD *)(((ULONG_PTR)p + 3) & ~(ULONG_PTR)3);
    DLGITEMTEMPLATE *it = (DLGITEMTEMPLATE *)p;
    it->style = WS_CHILD | WS_VISIBLE;
    it->cx = 40;
    it->cy = 10;
    it->id = item.id;
    // 0xFFFF announces a predefined window class given by number instead of by name. After the
    // text, a zero word says that no creation data follows.
    p = (WORD *)(it + 1);
    *p++ = 0xFFFF;
    *p++ = item.cls;
    for (const char *c = item.text;; c++) {
      *p++ = (WORD)*c;
      if (!*c) break;
    }
    *p++ = 0;
  }
  return CreateDialogIndirectParamA(GetModuleHandleA(0), dialog, 0, PlainDialog, 0);
}

std::string TextOf(HWND window) {
  char text[260];
  GetWindowTextA(window, text, sizeof text);
  return text;
}

TEST(LocalizeDialog, ReplacesCaptionAndControlTexts) {
  ResetRunState();
  HWND dialog = MakeDialog();
  ASSERT_NE(nullptr, dialog);
  EXPECT_EQ(0, LocalizeDialog(dialog, 1004, 0));
  EXPECT_EQ("Template", TextOf(dialog)) << "no language file: the template stays";
  EXPECT_EQ("ten", TextOf(GetDlgItem(dialog, 10)));

  // The section name carries the dialog number passed to LocalizeDialog; key 0 is the caption, and
  // the other keys are control identifiers.
  UseLanguageFile("[Dialog1004]\n0=Neu\n10=zehn\n11=\n12=zwoelf\n");
  LocalizeDialog(dialog, 1004, 0);
  EXPECT_EQ("Neu", TextOf(dialog));
  EXPECT_EQ("zehn", TextOf(GetDlgItem(dialog, 10)));
  EXPECT_EQ("eleven", TextOf(GetDlgItem(dialog, 11))) << "an empty value keeps the template";
  EXPECT_EQ("zwoelf", TextOf(GetDlgItem(dialog, 12)));
  DestroyWindow(dialog);
}
}  // namespace

namespace {
std::string FaceOf(HWND control) {
  HFONT font = (HFONT)SendMessageA(control, WM_GETFONT, 0, 0);
  LOGFONTA face = {};
  // A control without a font of its own returns null here and yields an empty name, which can
  // still be compared.
  if (font) GetObjectA(font, sizeof face, &face);
  return face.lfFaceName;
}

TEST(JapaneseFont, OnlyOnJapaneseSystemsOnEveryControl) {
  ResetRunState();
  HWND dialog = MakeDialog();
  ASSERT_NE(nullptr, dialog);
  // Two labels with one identifier, as static texts usually have: both get the font.
  HWND first = GetDlgItem(dialog, 10), second = GetDlgItem(dialog, 11);
  // From here GetDlgItem can no longer tell the two labels apart, so both handles were fetched
  // before.
  SetWindowLongA(second, GWL_ID, 10);
  std::string before = FaceOf(first);
  LocalizeDialog(dialog, 1000, 0);
  for (HWND control : {first, second}) {
    if (GetSystemDefaultLangID() == 0x0411) {
      EXPECT_EQ(JAPANESE_FACE, FaceOf(control)) << "even without a language file";
    } else {
      EXPECT_EQ(before, FaceOf(control));
    }
  }
  DestroyWindow(dialog);
}

TEST(CodePage, JapaneseRunHasCodePage932) {
  // The double-byte tests skip themselves elsewhere; the Japanese run must really be one.
  char expect[8] = "";
  // Only the presence of a value counts: an unset or empty variable gives length 0 and skips the
  // test.
  if (!GetEnvironmentVariableA("SATCHEL_EXPECT_CP932", expect, sizeof expect))
    GTEST_SKIP() << "not the Japanese run";
  EXPECT_EQ(932u, GetACP());
  EXPECT_EQ(0x0411, GetSystemDefaultLangID());
}
}  // namespace

namespace {
// A stand-in for the property sheet: records the title and Finish text that pages send it.
std::string sheetTitle, finishText;

LRESULT CALLBACK SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only a pointer travels in the message, so a posted title must still exist when it is
  // dispatched; the copy is taken at once.
  if (message == PSM_SETTITLEA) sheetTitle = (const char *)lParam;
  if (message == PSM_SETFINISHTEXTA) finishText = (const char *)lParam;
  return DefWindowProcA(window, message, wParam, lParam);
}

// The title is posted to the sheet: deliver it.
void DeliverPosted() {
  MSG message;
  while (PeekMessageA(&message, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

HWND MakeSheet() {
  WNDCLASSA cls = {};
  cls.lpfnWndProc = SheetProc;
  cls.hInstance = GetModuleHandleA(0);
  cls.lpszClassName = "SatchelTestSheet";
  // A second test registers the same name again; that call fails, and the window is made from the
  // class already there.
  RegisterClassA(&cls);
  return CreateWindowA("SatchelTestSheet", "", WS_POPUP, 0, 0, 10, 10, 0, 0, cls.hInstance, 0);
}

TEST(SheetTexts, TitleFollowsThePageCaption) {
  ResetRunState();
  HWND sheet = MakeSheet();
  HWND page = MakeDialog();
  SetWindowLongPtrA(page, GWLP_HWNDPARENT, (LONG_PTR)sheet);  // GetParent of a popup: its owner
  sheetTitle = "untouched";
  EXPECT_EQ(1, LocalizeCaption(page, 1000));
  EXPECT_EQ("untouched", sheetTitle) << "posted, so it comes after the sheet's own caption";
  DeliverPosted();
  EXPECT_EQ("Template", sheetTitle) << "without a Title the caption alone";
  char title[] = "Demo";
  packageSettings.title = title;
  LocalizeCaption(page, 1000);
  DeliverPosted();
  EXPECT_EQ("Demo - Template", sheetTitle);
  UseLanguageFile("[Dialog1000]\n0=Willkommen\n");
  LocalizeCaption(page, 1000);
  DeliverPosted();
  EXPECT_EQ("Demo - Willkommen", sheetTitle);
  // With the page's own caption and key 0 both gone, no source for a title is left.
  SetWindowTextA(page, "");
  UseLanguageFile("[Dialog1000]\n");
  sheetTitle = "untouched";
  EXPECT_EQ(0, LocalizeCaption(page, 1000)) << "no caption anywhere: nothing is sent";
  DeliverPosted();
  EXPECT_EQ("untouched", sheetTitle);
  // The setting points at this test's local array, so it is cleared before the array goes out of
  // scope.
  packageSettings.title = nullptr;
  DestroyWindow(page);
  DestroyWindow(sheet);
}

TEST(SheetTexts, FinishButtonAndItemTexts) {
  ResetRunState();
  HWND sheet = MakeSheet();
  // No DeliverPosted is needed here: unlike the title, the button text reaches the sheet before
  // the call returns.
  SetFinishText(sheet);
  EXPECT_EQ("&Install", finishText) << "the last page's button starts the installation";
  char command[] = "setup.exe";
  packageSettings.runCommand = command;
  SetFinishText(sheet);
  EXPECT_EQ("&Install", finishText);
  UseLanguageFile("[FinishButton]\n1=Fertig\n");
  SetFinishText(sheet);
  EXPECT_EQ("", finishText) << "a language file replaces the text even when the key is missing";
  // Key 1 serves a package without a run command. With one set, another key is looked up, which
  // this file lacks, hence the empty text above.
  packageSettings.runCommand = nullptr;
  SetFinishText(sheet);
  EXPECT_EQ("Fertig", finishText);
  DestroyWindow(sheet);

  ResetRunState();
  HWND dialog = MakeDialog();
  SetItemText(dialog, 12, kTextInfoLeave);
  EXPECT_EQ("&Next >", TextOf(GetDlgItem(dialog, 12)));
  UseLanguageFile("[Strings]\n323=&Weiter >\n");
  SetItemText(dialog, 12, kTextInfoLeave);
  EXPECT_EQ("&Weiter >", TextOf(GetDlgItem(dialog, 12)));
  DestroyWindow(dialog);
}
}  // namespace

namespace {
TEST(LoadCustomResource, FindsTheStubsOwnResourceType) {
  ResetRunState();
  const char *summary = (const char *)LoadCustomResource(kSummaryTemplate);
  ASSERT_NE(nullptr, summary);
  // Twelve fields, of which the tenth and eleventh are numbers; code that formats with this
  // template must pass its arguments in the same order and types.
  EXPECT_STREQ("%s|%s|%s|%s|%s|%s|%s|%s|%s|%d|%d|%s", summary);
  EXPECT_EQ(nullptr, LoadCustomResource(107));
}
}  // namespace
