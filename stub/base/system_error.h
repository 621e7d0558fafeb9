#ifndef SATCHEL_STUB_BASE_SYSTEM_ERROR_H
#define SATCHEL_STUB_BASE_SYSTEM_ERROR_H

#include <windows.h>
#include <stdint.h>

// What a failure was about: the file, folder or drive, and the system's error code for it (0 when
// the stub itself found the fault). The next message that ends the run or answers a page names
// it under its own text, in the system's words for the cause, and forgets it: one box says what
// failed, where and why, instead of a bare system box followed by the stub's own.
void NoteFailure(const char *subject);  // with GetLastError()
void NoteFailureCode(const char *subject, DWORD error);
void NoteFailureWide(const WCHAR *subject);  // with GetLastError(); a name in any script
// Appends "\n\n<subject>\n<cause>" to the wide text (capacity in characters) when a failure was
// noted, and forgets it.
void AppendFailure(WCHAR *text, uint32_t capacity);
void ForgetFailure(void);

#endif
