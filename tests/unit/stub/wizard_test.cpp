/*
 * Exercises the wizard's text, folder, password and layout helpers against real Windows controls,
 * none of which needs a person at the screen. Most tests walk a table of cases: each case feeds
 * one input to a helper and reads the result back from the control, the buffer or the window
 * rectangle. The settings and the run state are globals shared by the whole program, so tests that
 * depend on them reset the run state first, and those that fill the settings by hand zero them
 * afterwards. Parent windows are made per test and destroyed at its end, taking their remaining
 * children with them.
 */
#include <gtest/gtest.h>

#include <commctrl.h>
#include <richedit.h>
#include <string>

#include "base/run_state.h"
#include "base/system_libraries.h"
#include "password_digest.h"
#include "stub_test_support.h"
#include "text/text.h"
#include "wizard/folder_text.h"
#include "wizard/password_check.h"
#include "wizard/rich_text.h"
#include "wizard/sheet_decorations.h"
#include "wizard/sheet_layout.h"

namespace {
// Text beyond 2047 characters is cut to fit the buffer, and a window without text gives an empty
// string because the buffer starts empty.
std::string TextOf(HWND window) {
  char text[2048] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The menu argument of CreateWindowEx carries the control's id for a child window but a real menu
// handle for a popup, so callers pass id 0 with WS_POPUP. Windows made without WS_VISIBLE stay
// hidden.
HWND Window(const char *cls, DWORD style, HWND parent, int id, int w = 200, int h = 100) {
  return CreateWindowExA(0, cls, "", style, 0, 0, w, h, parent, (HMENU)(INT_PTR)id,
                         GetModuleHandleA(0), 0);
}

// The RichEdit20A class exists only once its library is loaded. The static loads it on the first
// call and never frees it, so the class stays registered for later views.
HWND RichView(HWND parent) {
  static HMODULE richEdit = LoadSystemLibrary("riched20.dll");
  EXPECT_NE(nullptr, richEdit);
  return Window("RichEdit20A", WS_CHILD | ES_MULTILINE | ES_READONLY, parent, 1021, 300, 200);
}

TEST(StreamReadCallback, DeliversAtMostTheCapacityThenNothing) {
  StreamCursor cursor = {"abcdef", 6};
  BYTE buffer[8];
  // Starts at a value no read can deliver, so a callback that forgets to store its count fails on
  // the first pass.
  LONG got = -1;
  // Six bytes through a capacity of four arrive as 4, then 2. The final 0 is what tells a rich
  // edit control that the stream has ended, while the return value stays 0 because anything else
  // would report an error.
  const LONG expected[] = {4, 2, 0};
  for (LONG want : expected) {
    EXPECT_EQ(0u, StreamReadCallback((DWORD_PTR)&cursor, buffer, 4, &got));
    EXPECT_EQ(want, got);
  }
  EXPECT_EQ(0u, cursor.left);
}

TEST(StreamIntoView, RichTextOnlyWithTheExactSignature) {
  HWND parent = Window("Static", WS_POPUP, 0, 0);
  const struct {
    const char *text, *shown;
  } cases[] = {
      {"{\\rtf1 {\\b bold} plain}", "bold plain"},
      {" {\\rtf1 {\\b bold} plain}", " {\\rtf1 {\\b bold} plain}"},  // a leading blank: plain
      {"{\\RTF1 x}", "{\\RTF1 x}"},                                  // case matters
      {"{\\rtf", "{\\rtf"},                                          // shorter than the signature
      {"", ""},
  };
  for (const auto &c : cases) {
    // A new view per case, so neither text nor formatting of the case before can colour the
    // result.
    HWND view = RichView(parent);
    StreamIntoView(view, c.text);
    EXPECT_EQ(c.shown, TextOf(view)) << c.text;
    // The view was created read-only; filling it must not leave it editable.
    EXPECT_TRUE(GetWindowLongA(view, GWL_STYLE) & ES_READONLY) << c.text;
    CHARRANGE selection = {-5, -5};
    SendMessageA(view, EM_EXGETSEL, 0, (LPARAM)&selection);
    EXPECT_EQ(selection.cpMin, selection.cpMax) << "nothing selected: " << c.text;
    DestroyWindow(view);
  }
  DestroyWindow(parent);
}

TEST(EscapeForRichText, EveryBackslashAndBraceShowsAsTyped) {
  HWND parent = Window("Static", WS_POPUP, 0, 0);
  const struct {
    const char *text, *escaped;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"C:\\Tools\\new", "C:\\\\Tools\\\\new"},  // "\Tools" would be a control word
      {"v2 } beta", "v2 \\} beta"},              // a brace would end the summary
      {"{\\b x}", "\\{\\\\b x\\}"},
  };
  for (const auto &c : cases) {
    // The second argument is appended as it is, without escaping, so a caller can end the piece
    // with markup. The copy belongs to the caller, who releases it with free.
    char *copy = EscapeForRichText(c.text, "\\par ");
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(std::string(c.escaped) + "\\par ", copy) << c.text;
    // Read back through a rich edit control, the text is what was typed.
    HWND view = RichView(parent);
    // The wrapper supplies the signature that makes StreamIntoView read the piece as rich text;
    // without it the escapes themselves would be shown.
    std::string document = std::string("{\\rtf1 ") + copy + "}";
    StreamIntoView(view, document.c_str());
    // The appended \par shows as a line break at the end, which was not typed and is stripped
    // before the comparison.
    std::string shown = TextOf(view);
    while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n')) shown.pop_back();
    EXPECT_EQ(c.text, shown);
    DestroyWindow(view);
    free(copy);
  }
  DestroyWindow(parent);
}

TEST(EscapeForRichText, DbcsTrailByteBackslashEscaped) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932";
  // 0x95 0x5C is one character in code page 932; its 0x5C must not start rich-text markup.
  char *copy = EscapeForRichText("a\x95\x5C\\b", "");
  ASSERT_NE(nullptr, copy);
  // Five bytes go in and seven come out: 0x95 passes unchanged, its trail byte 0x5C gains a
  // backslash in front, and the real backslash after it is doubled.
  EXPECT_STREQ("a\x95\\\x5C\\\\b", copy);
  free(copy);
}

// The test template joins the twelve arguments with "|", so each piece is seen as it is built.
TEST(BuildSummary, TwelveArgumentsInOrderWithoutEmptyPieces) {
  HWND parent = Window("Static", WS_POPUP, 0, 0);
  char title[] = "Demo", d1[] = "1.2 \\ beta", d3[] = "third", empty[] = "";
  // The joined template lacks the rich-text signature, so \par and doubled backslashes stay
  // visible. The version number is split into tens and units: 123 gives 12 and 3, 7 gives 0 and 7.
  // The closing line varies too: choice 1 with mask 9 leaves it empty, while choice 0 with the
  // same mask takes string 326 from the language file.
  const struct {
    uint8_t version, choice;
    uint32_t pages;
    const char *languageFile, *shown;
  } cases[] = {
      {123, 0, 1, nullptr,
       "Demo\\par\\par |Version: |1.2 \\\\ beta\\par |||third\\par ||||12|3|"
       "Click Install to begin."},
      {7, 1, 9, nullptr, "Demo\\par\\par |Version: |1.2 \\\\ beta\\par |||third\\par ||||0|7|"},
      {0, 0, 9, "[SummaryLabel1]\n101=Fassung\n[Strings]\n326=Weiter mit Weiter.\n",
       "Demo\\par\\par |Fassung: |1.2 \\\\ beta\\par |||third\\par ||||0|0|Weiter mit Weiter."},
  };
  for (const auto &c : cases) {
    // Must come before UseLanguageFile, because the reset also clears the language file's path.
    ResetRunState();
    if (c.languageFile) UseLanguageFile(c.languageFile);
    runState.pageMask = c.pages;
    packageSettings.title = title;
    packageSettings.summaryDetail1 = d1;
    packageSettings.summaryDetail2 = empty;  // an empty detail takes no label either
    packageSettings.summaryDetail3 = d3;
    packageSettings.versionNumber = c.version;
    packageSettings.summaryChoice = c.choice;
    HWND view = RichView(parent);
    EXPECT_EQ(0, BuildSummary(view));
    EXPECT_EQ(c.shown, TextOf(view));
    DestroyWindow(view);
  }
  // The settings still point at this test's local arrays, so they are cleared before those go out
  // of scope and a later test could follow them.
  memset(&packageSettings, 0, sizeof packageSettings);
  DestroyWindow(parent);
}

TEST(TrimSpace, SixBlanksAroundTheText) {
  const struct {
    const char *text, *leading, *trailing;
  } cases[] = {
      {" \t\r\n\v\fC:\\x \t", "C:\\x \t", " \t\r\n\v\fC:\\x"},
      {"   ", "   ", ""},  // only blanks: the leading trim leaves them, the trailing one empties
      {"", "", ""},
      {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // bytes of 0x80 and above are not blanks
  };
  for (const auto &c : cases) {
    // Both trims edit the text in place, so they need a writable copy; the longest case is 12
    // characters.
    char text[32];
    strcpy(text, c.text);
    TrimLeadingSpace(text);
    EXPECT_STREQ(c.leading, text) << "[" << c.text << "]";
    // Copied afresh, since the leading trim has already changed the buffer and each function is to
    // be judged alone.
    strcpy(text, c.text);
    TrimTrailingSpace(text);
    EXPECT_STREQ(c.trailing, text) << "[" << c.text << "]";
  }
}

TEST(CheckFolderText, FoldersFilesAndDriveForms) {
  std::string folder = MakeScratchFolder("dest");
  std::string file = folder + "\\file.txt";
  WriteFileBytes(file, "x");
  // A drive letter that names no drive here.
  DWORD drives = GetLogicalDrives();
  // Bit 0 of the mask stands for A:, so a letter is tested with its distance from 'A'. With only
  // C: and Z: present, bit 1 is clear and B is taken at once.
  char missing = 'B';
  while (missing < 'Z' && (drives & (1u << (missing - 'A')))) missing++;
  std::string none = std::string(1, missing) + ":";
  // Once the blanks are off, two or three characters with a colon second are judged by the drive
  // alone. Longer text is judged as a path, so a missing name on an existing C: gives
  // kFolderMissing.
  const struct {
    std::string text;
    int result;
  } cases[] = {
      {folder, kPathThere},
      {"  " + folder + "\t ", kPathThere},  // tested without the blanks around it
      {file, kPathThere},                   // a file counts as there
      {folder + "\\missing", kFolderMissing},
      {"", kFolderMissing},
      {"   ", kFolderMissing},
      {"C:", kDriveThere},
      {"C:\\", kDriveThere},
      {" C: ", kDriveThere},
      {none, kDriveMissing},
      {none + "\\", kDriveMissing},
      {none + "B", kDriveMissing},  // three characters with a colon second: still a drive form
      {"C:\\x-not-there", kFolderMissing},
  };
  for (const auto &c : cases) EXPECT_EQ(c.result, CheckFolderText(c.text.c_str())) << c.text;
}

TEST(PasswordMatches, ComparesTheFieldsDigest) {
  ResetRunState();
  HWND page = Window("Static", WS_POPUP, 0, 0);
  // PasswordMatches is given only the page and finds the field by this id.
  HWND field = Window("Edit", WS_CHILD | ES_AUTOHSCROLL, page, IDC_PASSWORD_FIELD);
  packageSettings.expectedDigest = PasswordDigestOf("Secret");
  const struct {
    std::string typed;
    int matches;
  } cases[] = {{"Secret", 1}, {"secret", 0}, {"Secret!", 0}, {"", 0}};
  for (const auto &c : cases) {
    SetWindowTextA(field, c.typed.c_str());
    // The typed text is copied into the run state whether or not it matches, so both effects are
    // checked for each case.
    EXPECT_EQ(c.matches, PasswordMatches(page)) << c.typed;
    EXPECT_EQ(c.typed, runState.password) << "the text is left for the install run";
  }
  std::string longText(200, 'p');
  SetWindowTextA(field, longText.c_str());
  // Only the copy matters here, so the result is ignored. The 127 characters and their closing
  // null fill 128 bytes.
  PasswordMatches(page);
  EXPECT_EQ(longText.substr(0, 127), runState.password) << "cut to 127 characters";

  // With the field gone but the page still there, the lookup fails; the marker text shows that the
  // stored password is then left untouched.
  DestroyWindow(field);
  strcpy(runState.password, "kept");
  EXPECT_EQ(0, PasswordMatches(page)) << "no field: no match";
  EXPECT_STREQ("kept", runState.password);
  memset(&packageSettings, 0, sizeof packageSettings);
  DestroyWindow(page);
}

// The primary monitor's area without the taskbar, in screen coordinates. Its left and top need not
// be zero, which is why the expectations below add them.
RECT WorkArea() {
  RECT area;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

TEST(CentreWindow, OnTheWorkAreaOrTheParentAndClamped) {
  RECT area = WorkArea();
  LONG areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
  HWND sheet = Window("Static", WS_POPUP, 0, 0, 300, 200);
  CentreWindow(sheet);
  RECT r;
  GetWindowRect(sheet, &r);
  // Half the area less half the window: in an area 1920 wide starting at 0, the 300-wide sheet
  // lands at 960 - 150 = 810.
  EXPECT_EQ(area.left + areaWidth / 2 - 150, r.left);
  EXPECT_EQ(area.top + areaHeight / 2 - 100, r.top);

  // Larger than the work area: placed at its left and top edges.
  HWND huge = Window("Static", WS_POPUP, 0, 0, areaWidth + 100, areaHeight + 100);
  // Centring alone would start this window 50 pixels outside the area on both axes, hiding its top
  // left corner.
  CentreWindow(huge);
  GetWindowRect(huge, &r);
  EXPECT_EQ(area.left, r.left);
  EXPECT_EQ(area.top, r.top);

  // A child on its parent's client area, clamped into it.
  HWND child = Window("Static", WS_CHILD, sheet, 5, 100, 50);
  CentreWindow(child);
  RECT client, own;
  GetClientRect(sheet, &client);
  GetWindowRect(child, &own);
  // GetWindowRect answers in screen coordinates, and the parent no longer sits at the origin. The
  // rectangle is converted as two points into the parent's client coordinates, where the child is
  // expected at 150 - 50 = 100 and 100 - 25 = 75.
  MapWindowPoints(HWND_DESKTOP, sheet, (POINT *)&own, 2);
  EXPECT_EQ(client.right / 2 - 50, own.left);
  EXPECT_EQ(client.bottom / 2 - 25, own.top);
  DestroyWindow(huge);
  DestroyWindow(sheet);
}

TEST(FindChildByClass, FirstStaticChild) {
  HWND parent = Window("Static", WS_POPUP, 0, 0);
  // The parent is itself a Static, so an empty result also shows that only children are
  // considered.
  EXPECT_EQ(nullptr, FindChildByClass(parent));
  Window("Button", WS_CHILD, parent, 1);
  HWND line = Window("STATIC", WS_CHILD, parent, 2);
  Window("Static", WS_CHILD, parent, 3);
  EXPECT_EQ(line, FindChildByClass(parent)) << "the first, the class compared without case";
  DestroyWindow(parent);
}

TEST(MakeLabelFont, ThirteenHighSwiss) {
  HFONT font = MakeLabelFont();
  ASSERT_NE(nullptr, font);
  LOGFONTA face = {};
  GetObjectA(font, sizeof face, &face);
  EXPECT_EQ(13, face.lfHeight);
  // The low bits of this byte hold the pitch, so the mask keeps just the family.
  EXPECT_EQ(FF_SWISS, face.lfPitchAndFamily & 0xF0);
  EXPECT_EQ(ANSI_CHARSET, face.lfCharSet);
  DeleteObject(font);
}
}  // namespace

namespace {
// A global, because the page procedure below has no other way to hand its window to the test.
HWND initialisedPage;

INT_PTR CALLBACK RecordingPageProc(HWND page, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) initialisedPage = page;
  return FALSE;
}

// A wizard page template in memory: a child dialog with a caption, as property sheets need.
const DLGTEMPLATE *PageTemplate() {
  // Static, because the page refers to the template by pointer after this function returns, and
  // because the fields not set below, such as the control count, must be zero.
  static WORD buffer[64];
  DLGTEMPLATE *page = (DLGTEMPLATE *)buffer;
  page->style = WS_CHILD | WS_CAPTION | DS_SETFONT;
  page->cx = 276;
  page->cy = 140;
  // The variable part follows the header directly: menu, class and caption, then a point size and
  // a typeface name, which are read only because DS_SETFONT is set.
  WORD *p = (WORD *)(page + 1);
  *p++ = 0;  // no menu
  *p++ = 0;  // default class
  *p++ = 0;  // no caption
  *p++ = 8;
  for (const char *c = "MS Shell Dlg";; c++) {
    *p++ = (WORD)*c;
    // Tested after the store, so the closing null is copied as well.
    if (!*c) break;
  }
  return page;
}

// Passed through the enumeration's context parameter: the owner to look for goes in, the count
// comes out.
struct TopWindows {
  HWND owner;
  int tooltips;
};

BOOL CALLBACK CountTooltips(HWND window, LPARAM context) {
  TopWindows *found = (TopWindows *)context;
  char cls[32] = "";
  GetClassNameA(window, cls, sizeof cls);
  if (lstrcmpiA(cls, TOOLTIPS_CLASSA) == 0 && GetWindow(window, GW_OWNER) == found->owner)
    found->tooltips++;
  // TRUE keeps the enumeration going, so every window is seen.
  return TRUE;
}

TEST(InstallSheetDecorations, OneLabelOnTheSeparatorLineAndTheSheetCentred) {
  ResetRunState();
  PROPSHEETPAGEA page = {};
  page.dwSize = sizeof page;
  page.dwFlags = PSP_DLGINDIRECT;
  page.hInstance = GetModuleHandleA(0);
  page.pResource = PageTemplate();
  page.pfnDlgProc = RecordingPageProc;
  PROPSHEETHEADERA header = {};
  header.dwSize = sizeof header;
  // PSH_MODELESS makes PropertySheet return the sheet's window at once instead of running until it
  // is closed; PSH_PROPSHEETPAGE makes it read ppsp as page structures rather than handles.
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_NOAPPLYNOW | PSH_MODELESS;
  header.nPages = 1;
  header.ppsp = &page;
  initialisedPage = 0;
  HWND sheet = (HWND)PropertySheetA(&header);
  ASSERT_NE(nullptr, sheet);
  ASSERT_NE(nullptr, initialisedPage);
  ASSERT_FALSE(SheetDecorated());

  // Called with the page, yet the label and the replaced procedure are then looked for on the
  // sheet that holds it.
  InstallSheetDecorations(initialisedPage);
  EXPECT_TRUE(SheetDecorated());
  HWND label = GetDlgItem(sheet, IDC_BRANDING_LABEL);
  ASSERT_NE(nullptr, label);
  // The button type is a number within BS_TYPEMASK rather than a set of separate flags, so the
  // whole field is compared.
  EXPECT_EQ((LONG)(BS_OWNERDRAW | BS_FLAT),
            GetWindowLongA(label, GWL_STYLE) & (BS_TYPEMASK | BS_FLAT));
  // The label's middle on the top edge of the line above the buttons, at the sheet's left.
  HWND line = FindChildByClass(sheet);
  ASSERT_NE(nullptr, line);
  RECT lineRect, labelRect;
  GetWindowRect(line, &lineRect);
  GetWindowRect(label, &labelRect);
  // One pixel of slack, since halving an odd sum drops a half: edges at 100 and 115 give 107.
  EXPECT_LE(abs((labelRect.top + labelRect.bottom) / 2 - lineRect.top), 1);
  RECT pageRect;
  GetWindowRect(initialisedPage, &pageRect);
  EXPECT_GE(lineRect.top, pageRect.bottom) << "the line between the page and the buttons";
  POINT origin = {0, 0};
  ClientToScreen(sheet, &origin);
  EXPECT_EQ(origin.x + 5, labelRect.left);
  TopWindows found = {sheet, 0};
  // A tooltip is a top-level window owned by the sheet, not its child, so the thread's windows are
  // searched.
  EnumThreadWindows(GetCurrentThreadId(), CountTooltips, (LPARAM)&found);
  EXPECT_EQ(0, found.tooltips) << "no address, no tooltip: the label is only a label";

  RECT area = WorkArea(), placed;
  GetWindowRect(sheet, &placed);
  EXPECT_EQ((area.left + area.right) / 2 - (placed.right - placed.left) / 2, placed.left);
  // The label is drawn by the sheet's replaced procedure.
  EXPECT_EQ((LONG)(LONG_PTR)SheetWindowProc, GetWindowLongA(sheet, GWL_WNDPROC));
  // An owner-drawn button has its parent paint it through WM_DRAWITEM, so an immediate repaint
  // sends the drawing through the replaced procedure before the sheet is checked.
  RedrawWindow(label, 0, 0, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_TRUE(IsWindow(sheet));
  DestroyWindow(sheet);
}
TEST(LoadLinkText, OnlyAWebAddressIsALink) {
  // String 19 holds the address. The scheme is compared without case and must be complete, so
  // "https:/" fails, as do a program name and a file address. Setting only string 327 leaves the
  // built-in address, hence no link.
  const struct {
    const char *languageFile;
    bool link;
  } cases[] = {
      {nullptr, false},  // the built-in address is none
      {"[Strings]\n19=https://example.org/help\n", true},
      {"[Strings]\n19=HTTP://example.org/\n", true},
      {"[Strings]\n19=cmd.exe\n", false},
      {"[Strings]\n19=file:///C:/Windows/notepad.exe\n", false},
      {"[Strings]\n19=https:/\n", false},
      {"[Strings]\n327=Example Ltd\n", false},
  };
  for (const auto &c : cases) {
    // Drops the previous case's language file, so each case sees its own strings or the built-in
    // ones.
    ResetRunState();
    if (c.languageFile) UseLanguageFile(c.languageFile);
    EXPECT_EQ(c.link, LoadLinkText()) << (c.languageFile ? c.languageFile : "built-in");
  }
}

}  // namespace
