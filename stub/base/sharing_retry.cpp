#include "sharing_retry.h"

namespace {
constexpr uint32_t kPauses = 20;  // 20 pauses of 100 ms: longer than a scan takes
constexpr DWORD kPauseMs = 100;
}  // namespace

void(WINAPI *sharingPause)(DWORD milliseconds);

bool RetryWhenShared(uint32_t *pauses) {
  if (GetLastError() != ERROR_SHARING_VIOLATION || *pauses >= kPauses) return false;
  ++*pauses;
  (sharingPause ? sharingPause : Sleep)(kPauseMs);
  return true;
}
