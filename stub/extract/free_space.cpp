// The free-space check before the expansion: the expanded size of every segment's files against
// the free space of the target drive, with Retry and Cancel while it is short.
#include <windows.h>
#include <string.h>

#include "base/primitives.h"
#include "base/run_state.h"
#include "cabinet_table.h"
#include "extract.h"
#include "text/text.h"

namespace {
#define FREE_SPACE_JOIN "%s%s"  // text 314, then its second part 324 from the language file
constexpr DWORD kTableWindow = 32u << 20;  // covers the largest file table a cabinet can have

// Free bytes of the drive as this user may use them (quotas included), in 64 bits: the sum of a
// large package does not fit in 32. 0 when the query fails.
uint64_t DriveFreeBytes64(const char *root) {
  ULARGE_INTEGER available, total, free;
  if (GetDiskFreeSpaceExA(root, &available, &total, &free)) return available.QuadPart;
  return DriveFreeBytes(root);
}

void ShowUnreadableSegment(HWND owner) {
  char pattern[kPathSize], root[kPathSize], message[kPathSize];
  LoadStringA(runState.moduleInstance, kTextSegmentUnreadable, pattern, sizeof pattern);
  // A loaded language file replaces the text whole, even with an empty one.
  if (runState.languageFilePath)
    LookupText(SECTION_STRINGS, kTextSegmentUnreadable, pattern, sizeof pattern);
  UINT n = GetSystemDirectoryA(root, sizeof root);
  if (n == 0 || n >= sizeof root) root[0] = 0;
  root[3] = 0;  // the system drive's root, "C:\"
  FormatText(message, sizeof message, pattern, root);
  MessageBoxA(owner, message, packageSettings.title, MB_ICONERROR);
}

int AskForSpace(const char *root, uint64_t needed, HWND owner) {
  char unit[kPathSize] = "", pattern[kPathSize], message[kPathSize];
  double size = FormatSize(needed, unit, sizeof unit);
  LoadStringA(runState.moduleInstance, kTextFreeSpacePattern, pattern, sizeof pattern);
  if (runState.languageFilePath) {
    char head[kPathSize] = "", tail[kPathSize] = "";
    LookupText(SECTION_STRINGS, kTextFreeSpacePattern, head, sizeof head);
    LookupText(SECTION_STRINGS, kKeyFreeSpaceTail, tail, sizeof tail);
    FormatText(pattern, sizeof pattern, FREE_SPACE_JOIN, head, tail);
  }
  FormatText(message, sizeof message, pattern, root, size, unit);
  return MessageBoxA(owner, message, packageSettings.title, MB_RETRYCANCEL | MB_ICONERROR);
}
}  // namespace

uint64_t CabinetExpandedSize(const char *path, int32_t *status) {
  *status = kNoRoom;
  uint64_t result = 0;
  if (!path || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return result;
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 0, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) return result;
  DWORD size = GetFileSize(file, 0);
  if (size == 0) {
    // An empty file cannot be mapped, but it was read: it holds no cabinet and adds nothing.
    // Taking it for unreadable would tell the person to close programs that do not hold it,
    // and end the run with -10 where the expansion reports a segment that is no cabinet (10).
    CloseHandle(file);
    *status = kOk;
    return result;
  }
  // The header and the file table are all that is read, and the largest table there can be
  // (65535 entries with 256-byte names) fits in 32 MiB: a 32-bit process may have no free stretch
  // of address space as large as a whole segment.
  if (size > kTableWindow) size = kTableWindow;
  HANDLE mapping = CreateFileMappingA(file, 0, PAGE_READWRITE, 0, 0, 0);
  const uint8_t *view =
      mapping ? (const uint8_t *)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size) : 0;
  if (view) {
    // A segment that is no cabinet, or whose table runs past its end, adds nothing here; the
    // expansion rejects it afterwards.
    uint64_t total;
    if (CabinetFilesTotal(view, size, &total) == kCabinetOk) result = total;
    UnmapViewOfFile(view);
    *status = kOk;
  }
  if (mapping) CloseHandle(mapping);
  CloseHandle(file);
  return result;
}

double FormatSize(uint64_t count, char *unit, uint32_t capacity) {
  int text = kTextUnitBytes;
  double value = (double)count;
  if (count >= 1048576) {
    text = kTextUnitMiB;
    value = value / 1048576.0;
  } else if (count >= 1024) {
    text = kTextUnitKiB;
    value = value / 1024.0;
  }
  LoadStringA(runState.moduleInstance, (UINT)text, unit, (int)capacity);
  return value;
}

int CheckFreeSpace(const char *root, HWND owner) {
  // Summed in 64 bits: two files of 2 GiB must not add up to nothing.
  uint64_t needed = 0;
  char path[kPathSize];
  for (uint32_t k = 1; SegmentPath(k, path) && PathExists(path, 0); k++) {
    int32_t status;
    uint64_t size = CabinetExpandedSize(path, &status);
    if (status == kNoRoom) {
      ShowUnreadableSegment(owner);
      return 0;
    }
    needed += size;
  }
  for (;;) {
    // Measured again after every Retry: the person may have made room meanwhile. A drive that
    // reports no free byte at all never counts as enough.
    uint64_t free = DriveFreeBytes64(root);
    if (free != 0 && free >= needed) return 1;
    if (AskForSpace(root, needed, owner) != IDRETRY) return 0;
  }
}
