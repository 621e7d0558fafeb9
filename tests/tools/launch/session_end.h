// Telling a program that the Windows session ends, as the system does at a shutdown or log-off.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Sends WM_QUERYENDSESSION to each of WINDOWS, and when none refused, WM_ENDSESSION (TRUE) to
// each; after a refusal the ones already asked get WM_ENDSESSION (FALSE), as Windows sends them.
// Each window is reported as `ended: JSON` before it is asked. Like the system, this waits for
// every answer, but gives up after a while. Returns an empty string, or which window refused or
// did not answer. CANCELLED: the session does not end after all (another program refused, or the
// person cancelled the shutdown): every window is asked, then told WM_ENDSESSION (FALSE).
std::string EndSession(const std::vector<HWND> &windows, bool cancelled = false);
