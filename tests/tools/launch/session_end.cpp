#include "session_end.h"

#include "report.h"
#include "window_describe.h"

namespace {

// A program may do its whole clean-up inside WM_QUERYENDSESSION (the stub's includes a pause of
// seven seconds), so the answer is waited for much longer than a window's text.
const UINT kAnswerMs = 30000;
// lParam 0: the system shuts down or restarts (ENDSESSION_LOGOFF would be a log-off).
const LPARAM kShutdown = 0;

bool Send(HWND window, UINT message, WPARAM wParam, DWORD_PTR &answer) {
  return SendMessageTimeoutA(window, message, wParam, kShutdown, SMTO_NORMAL, kAnswerMs, &answer) !=
         0;
}

}  // namespace

std::string EndSession(const std::vector<HWND> &windows, bool cancelled) {
  if (windows.empty()) return "the program has no top-level window";
  std::string error;
  size_t asked = 0;
  for (; asked < windows.size() && error.empty(); ++asked) {
    HWND window = windows[asked];
    if (!IsWindow(window)) continue;
    Report("ended: " + DescribeWindow(window));
    DWORD_PTR answer = 0;
    if (!Send(window, WM_QUERYENDSESSION, 0, answer)) {
      error = "no answer to WM_QUERYENDSESSION from " + WindowClass(window);
    } else if (!answer) {
      error = "WM_QUERYENDSESSION refused by " + WindowClass(window);
    }
  }
  for (size_t i = 0; i < asked; ++i) {
    DWORD_PTR ignored = 0;
    if (IsWindow(windows[i])) Send(windows[i], WM_ENDSESSION, error.empty() && !cancelled, ignored);
  }
  return error;
}
