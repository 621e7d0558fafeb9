// Texts shown in the rich edit controls of the welcome and information pages.
#ifndef SATCHEL_STUB_WIZARD_RICH_TEXT_H
#define SATCHEL_STUB_WIZARD_RICH_TEXT_H

#include <windows.h>
#include <stdint.h>

// The record a stream-in reads from: the next byte and how many are left.
struct StreamCursor {
  const char *next;
  uint32_t left;
};

// Puts a NUL-terminated text into a rich edit control: rich text when it starts with {\rtf1,
// plain text otherwise. The control ends read-only, with nothing selected.
void StreamIntoView(HWND view, const char *text);
DWORD CALLBACK StreamReadCallback(DWORD_PTR cursor, LPBYTE buffer, LONG capacity, LONG *delivered);
// A new copy of text escaped for rich text (every backslash and brace, so that it shows as
// typed), followed by `after` (markup, not escaped); none when memory runs out. The caller frees
// it.
char *EscapeForRichText(const char *text, const char *after);
// Fills the summary template (resource 106) and shows it in `view`; always 0.
int32_t BuildSummary(HWND view);

#endif
