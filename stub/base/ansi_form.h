// The ANSI form of a wide text, for the A functions of Windows: a folder the system names in
// UTF-16 (TEMP, the local application data) and a cabinet name stored in UTF-8.
#ifndef SATCHEL_STUB_BASE_ANSI_FORM_H
#define SATCHEL_STUB_BASE_ANSI_FORM_H

#include <windows.h>

// Converts units UTF-16 units of wide (-1: the whole text and its terminator) into out, which
// holds size bytes, at most kPathSize. Returns the bytes written (the terminator included when
// it was converted), or 0 when the text has no ANSI form of its own: a character the code page
// lacks, one that Windows would fit to a look-alike (a Polish ł made l), a broken surrogate
// pair, or no room.
int AnsiForm(const WCHAR *wide, int units, char *out, int size);

#endif
