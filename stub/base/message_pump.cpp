#include <windows.h>

#include "message_pump.h"
#include "run_state.h"

// Long loops call this so that the progress dialog paints and its Cancel is seen. Every window
// of the thread and thread messages alike; no dialog preprocessing.
void PumpMessages(int seconds) {
  for (;;) {
    MSG message;
    while (PeekMessageA(&message, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (seconds <= 0) return;
    Sleep(1000);
    seconds--;
  }
}

void PumpMessagesWhenDue(void) {
  // Each drain costs wine-server round trips, and a yield when the queue is empty: once per
  // notification and per 32 KiB written, that is seconds for 10,000 small files. The progress
  // dialog paints and hears Cancel well enough with every sixteenth; a run without it has no
  // window to serve.
  static unsigned calls;
  if (runState.progressDialog && (++calls & 15) == 0) PumpMessages(0);
}
