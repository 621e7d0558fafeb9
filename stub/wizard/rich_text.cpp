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

namespace {
constexpr uint32_t kSummarySize = 1750;
constexpr uint32_t kLabel1Size = 50, kLabel2Size = 30;
// The labels live for the run, as the page that shows them does.
char summaryLabel1[kLabel1Size], summaryLabel2[kLabel2Size];

// A label from the language file when it gives one, else the built-in text.
void Label(char *label, uint32_t size, const char *section, int key, int text) {
  if (LookupText(section, key, label, size) == 0)
    LoadStringA(runState.moduleInstance, (UINT)text, label, (int)size);
}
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

char *EscapeForRichText(const char *text) {
  size_t length = strlen(text);
  char *copy = (char *)MemAlloc((uint32_t)(2 * length + 2));
  if (!copy) return 0;
  char *out = copy;
  // Character by character: in code page 932 the second byte of a character may be 0x5C, which
  // rich text would read as a backslash starting markup.
  for (size_t i = 0; i < length;) {
    int bytes = IsDBCSLeadByte((BYTE)text[i]) && i + 1 < length ? 2 : 1;
    for (int k = 0; k < bytes; k++, i++) {
      if (bytes == 2 && text[i] == '\\') *out++ = '\\';
      *out++ = text[i];
    }
  }
  *out = 0;
  return copy;
}

int32_t BuildSummary(HWND view) {
  const char *pattern = (const char *)LoadCustomResource(kSummaryTemplate);
  if (!pattern) return 0;
  char *summary = (char *)MemAlloc(kSummarySize);
  if (!summary) return 0;
  Label(summaryLabel1, kLabel1Size, SECTION_SUMMARY_LABEL1, kKeySummaryLabel1, kTextSummaryLabel1);
  Label(summaryLabel2, kLabel2Size, SECTION_SUMMARY_LABEL2, kKeySummaryLabel2, kTextSummaryLabel2);
  const PackageSettings &s = packageSettings;
  const char *sources[9] = {s.title,          summaryLabel1,    s.summaryDetail1,
                            summaryLabel2,    s.summaryDetail2, s.summaryDetail3,
                            s.summaryDetail4, s.summaryDetail5, s.summaryDetail6};
  // A text that is missing, or whose copy cannot be made, takes its place as the empty text.
  char *escaped[9];
  const char *argument[9];
  for (int i = 0; i < 9; i++) {
    escaped[i] = sources[i] ? EscapeForRichText(sources[i]) : 0;
    argument[i] = escaped[i] ? escaped[i] : "";
  }
  FormatText(summary, kSummarySize, pattern, argument[0], argument[1], argument[2], argument[3],
             argument[4], argument[5], argument[6], argument[7], argument[8], s.versionNumber / 10,
             s.versionNumber % 10, s.summaryChoice ? "" : SUMMARY_NOTE);
  StreamIntoView(view, summary);
  for (char *copy : escaped) MemFree(copy);
  MemFree(summary);
  return 0;
}
