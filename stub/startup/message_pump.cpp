#include <windows.h>

#include "startup.h"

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
