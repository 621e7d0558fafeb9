// Antivirus programs on Windows open a file that was just written, for a moment, often without
// write or delete sharing: an open or a delete in that moment fails with a sharing violation
// that goes away by itself. The segment files are retried briefly instead of failing the run.
#ifndef SATCHEL_STUB_BASE_SHARING_RETRY_H
#define SATCHEL_STUB_BASE_SHARING_RETRY_H

#include <windows.h>
#include <stdint.h>

// After a call that failed: true, once a short pause is over, while the failure was
// ERROR_SHARING_VIOLATION and *pauses (0 before the first call) has not used up the retries.
bool RetryWhenShared(uint32_t *pauses);

// The pause between two tries; none is Sleep. The procedure tests set it to release the file
// they hold, as a scanner would, at a known moment.
extern void(WINAPI *sharingPause)(DWORD milliseconds);

#endif
