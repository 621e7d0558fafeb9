// Password-protected packages store their segments enciphered; each segment file is deciphered in
// place through a writable mapping of the file: one pass, no second copy on the disk. The file is
// mapped 64 MiB at a time: a 32-bit process may have no free stretch of address space as large as
// a segment of a gigabyte.
#include <windows.h>

#include "base/primitives.h"
#include "base/sharing_retry.h"
#include "extract.h"
#include "package_format.h"
#include "segment_cipher.h"

namespace {
constexpr DWORD kWindow = 64u << 20;  // a multiple of the 64 KiB allocation granularity
}

int TransformSegment(const char *path, const uint8_t *password, uint32_t n, int encipher) {
  uint8_t *key = MakeSegmentKey(password, n, kSegmentKeyMask, kSegmentKeyMaskSize);
  if (!key) return 0;
  int done = 0;
  HANDLE file;
  uint32_t pauses = 0;
  do
    file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 0, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, 0);
  while (file == INVALID_HANDLE_VALUE && RetryWhenShared(&pauses));
  if (file != INVALID_HANDLE_VALUE) {
    DWORD high = 0, low = GetFileSize(file, &high);
    // An empty file cannot be mapped; a segment is below 4 GiB, so the high half stays 0.
    HANDLE mapping = CreateFileMappingA(file, 0, PAGE_READWRITE, high, low, 0);
    if (mapping) {
      DWORD at = 0;
      for (; at < low; at += kWindow) {
        DWORD size = low - at < kWindow ? low - at : kWindow;
        uint8_t *view = (uint8_t *)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, at, size);
        if (!view) break;
        TransformBuffer(view, size, key, n, at, encipher);
        UnmapViewOfFile(view);
      }
      done = at >= low;
      CloseHandle(mapping);
    }
    CloseHandle(file);
  }
  MemFree(key);
  return done;
}
