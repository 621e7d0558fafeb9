// The welcome and information texts go into rich edit controls by EM_STREAMIN: the control
// takes rich text only that way, and plain text the same way.
#include <windows.h>
#include <richedit.h>
#include <string.h>

#include "rich_text.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "package_format.h"
#include "text/text.h"
#include "wizard.h"

namespace {
constexpr uint32_t kSummarySize = 1750;
constexpr uint32_t kLabel1Size = 50, kLabel2Size = 30, kNoteSize = 100;
// The labels live for the run, as the page that shows them does.
char summaryLabel1[kLabel1Size], summaryLabel2[kLabel2Size];
}  // namespace

DWORD CALLBACK StreamReadCallback(DWORD_PTR cookie, LPBYTE buffer, LONG capacity, LONG *delivered) {
  StreamCursor *cursor = (StreamCursor *)cookie;
  uint32_t n = cursor->left < (uint32_t)capacity ? cursor->left : (uint32_t)capacity;
  memcpy(buffer, cursor->next, n);
  cursor->next += n;
  cursor->left -= n;
  *delivered = (LONG)n;
  return 0;
}

void StreamIntoView(HWND view, const char *text) {
  LONG style = GetWindowLongA(view, GWL_STYLE);
  SetWindowLongA(view, GWL_STYLE, style & ~ES_READONLY);
  StreamCursor cursor = {text, (uint32_t)strlen(text)};
  // Case matters, and a leading blank makes the same text plain: what the author wrote is shown.
  WPARAM format = cursor.left >= sizeof kRichTextSignature &&
                          memcmp(text, kRichTextSignature, sizeof kRichTextSignature) == 0
                      ? SF_RTF
                      : SF_TEXT;
  EDITSTREAM stream = {(DWORD_PTR)&cursor, 0, StreamReadCallback};
  SendMessageA(view, EM_STREAMIN, format, (LPARAM)&stream);
  SetWindowLongA(view, GWL_STYLE, style | ES_READONLY);
  SendMessageA(view, EM_SETSEL, (WPARAM)-1, 0);
}

char *EscapeForRichText(const char *text, const char *after) {
  size_t length = strlen(text), tail = strlen(after);
  char *copy = (char *)MemAlloc((uint32_t)(2 * length + tail + 1));
  if (!copy) return 0;
  char *out = copy;
  // A detail shows as it was typed: a backslash would start markup ("C:\Tools" would lose
  // "\Tools") and a brace would end the summary. Byte by byte is right in every code page: a lead
  // byte is never one of the three, and a trail byte that is (0x5C in code page 932) is escaped
  // like a character of its own, so it cannot be read as markup either.
  for (size_t i = 0; i < length; i++) {
    char c = text[i];
    if (c == '\\' || c == '{' || c == '}') *out++ = '\\';
    *out++ = c;
  }
  memcpy(out, after, tail + 1);
  return copy;
}

int32_t BuildSummary(HWND view) {
  const char *pattern = (const char *)LoadCustomResource(kSummaryTemplate);
  if (!pattern) return 0;
  char *summary = (char *)MemAlloc(kSummarySize);
  if (!summary) return 0;
  LookupOrLoad(SECTION_SUMMARY_LABEL1, kKeySummaryLabel1, kTextSummaryLabel1, summaryLabel1,
               kLabel1Size);
  LookupOrLoad(SECTION_SUMMARY_LABEL2, kKeySummaryLabel2, kTextSummaryLabel2, summaryLabel2,
               kLabel2Size);
  const PackageSettings &s = packageSettings;
  // The closing note: what to press next, Install when the welcome page is the only one.
  char note[kNoteSize];
  int noteText = runState.pageMask == kPageWelcome ? kTextSummaryNoteLast : kTextSummaryNoteNext;
  LookupOrLoad(SECTION_STRINGS, noteText, noteText, note, kNoteSize);
  // Each piece carries its own separator, so that a detail that is not there leaves no label,
  // no colon and no empty line behind.
  const char *sources[10] = {s.title,
                             s.summaryDetail1 && s.summaryDetail1[0] ? summaryLabel1 : 0,
                             s.summaryDetail1,
                             s.summaryDetail2 && s.summaryDetail2[0] ? summaryLabel2 : 0,
                             s.summaryDetail2,
                             s.summaryDetail3,
                             s.summaryDetail4,
                             s.summaryDetail5,
                             s.summaryDetail6,
                             s.summaryChoice ? 0 : note};
  static const char *const kAfter[10] = {"\\par\\par ", ": ",      "\\par ", ": ",      "\\par ",
                                         "\\par ",      "\\par ",  "\\par ", "\\par ", ""};
  // A text that is missing or empty, or whose copy cannot be made, takes its place as the empty
  // text.
  char *escaped[10];
  const char *argument[10];
  for (int i = 0; i < 10; i++) {
    escaped[i] = sources[i] && sources[i][0] ? EscapeForRichText(sources[i], kAfter[i]) : 0;
    argument[i] = escaped[i] ? escaped[i] : "";
  }
  FormatText(summary, kSummarySize, pattern, argument[0], argument[1], argument[2], argument[3],
             argument[4], argument[5], argument[6], argument[7], argument[8], s.versionNumber / 10,
             s.versionNumber % 10, argument[9]);
  StreamIntoView(view, summary);
  for (char *copy : escaped) MemFree(copy);
  MemFree(summary);
  return 0;
}
