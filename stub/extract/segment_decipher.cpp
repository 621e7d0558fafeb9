// Password-protected packages store their segments enciphered; each segment file is deciphered in
// place through a writable mapping of the whole file: one pass, no second copy on the disk.
#include <windows.h>

#include "extract.h"
#include "package_format.h"
#include "primitives.h"
#include "segment_cipher.h"

int TransformSegment(const char *path, const uint8_t *password, uint32_t n, int encipher) {
  uint8_t *key = MakeSegmentKey(password, n, kSegmentKeyMask, kSegmentKeyMaskSize);
  if (!key) return 0;
  int done = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 0, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, 0);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD high = 0, low = GetFileSize(file, &high);
    // An empty file cannot be mapped; a segment is below 4 GiB, so the high half stays 0.
    HANDLE mapping = CreateFileMappingA(file, 0, PAGE_READWRITE, high, low, 0);
    if (mapping) {
      uint8_t *view = (uint8_t *)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
      if (view) {
        TransformBuffer(view, low, key, n, 0, encipher);
        UnmapViewOfFile(view);
        done = 1;
      }
      CloseHandle(mapping);
    }
    CloseHandle(file);
  }
  MemFree(key);
  return done;
}
