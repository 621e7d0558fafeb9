#include "system_error.h"

#include "run_state.h"

namespace {
WCHAR noteSubject[kPathSize];
DWORD noteError;

// Appends source to text while it fits; the rest is cut, never past the capacity.
void Append(WCHAR *text, uint32_t capacity, const WCHAR *source) {
  uint32_t n = (uint32_t)lstrlenW(text);
  lstrcpynW(text + n, source, (int)(capacity - n));
}
}  // namespace

void NoteFailureCode(const char *subject, DWORD error) {
  noteError = error;
  if (!MultiByteToWideChar(CP_ACP, 0, subject, -1, noteSubject, kPathSize))
    noteSubject[0] = 0;
}

void NoteFailure(const char *subject) { NoteFailureCode(subject, GetLastError()); }

void NoteFailureWide(const WCHAR *subject) {
  noteError = GetLastError();
  lstrcpynW(noteSubject, subject, kPathSize);
}

void ForgetFailure(void) {
  noteSubject[0] = 0;
  noteError = 0;
}

void AppendFailure(WCHAR *text, uint32_t capacity) {
  if (!noteSubject[0] && !noteError) return;
  Append(text, capacity, L"\n\n");
  Append(text, capacity, noteSubject);
  WCHAR cause[256];
  DWORD n = noteError ? FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                       0, noteError, 0, cause, 256, 0)
                      : 0;
  // The system's texts end in a line break, which a message box would show as an empty line.
  while (n > 0 && (unsigned)cause[n - 1] <= ' ') cause[--n] = 0;
  if (n > 0) {
    if (noteSubject[0]) Append(text, capacity, L"\n");
    Append(text, capacity, cause);
  }
  ForgetFailure();
}
