// The free-space check before the expansion: the expanded size of every segment's files against
// the free space of the target drive, with Retry and Cancel while it is short.
#include <windows.h>
#include <string.h>

#include "base/primitives.h"
#include "base/run_state.h"
#include "cabinet_reader.h"
#include "extract.h"
#include "text/text.h"

namespace {
#define FREE_SPACE_JOIN "%s%s"  // text 314, then its second part 324 from the language file

// A text of the string resources, or the language file's in its place (a loaded language file
// replaces it whole, even with an empty one).
void LoadMessage(int number, char *text) {
  LoadStringA(runState.moduleInstance, (UINT)number, text, kPathSize);
  if (runState.languageFilePath) LookupText(SECTION_STRINGS, number, text, kPathSize);
}

void ShowUnreadableSegment(HWND owner) {
  char pattern[kPathSize], root[kPathSize], message[kPathSize];
  LoadMessage(kTextSegmentUnreadable, pattern);
  // The segments are in the working folder, inside TEMP: that is the drive to name.
  lstrcpynA(root, runState.workingFolder, sizeof root);
  if (root[0] && root[1] == ':') root[3] = 0;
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
  // Bytes are whole: the pattern's decimals ("%.1f") are dropped below 1 KB.
  if (needed < 1024)
    for (char *p = pattern; *p; p++)
      if (p[0] == '.' && p[1] >= '0' && p[1] <= '9' && p[2] == 'f') p[1] = '0';
  FormatText(message, sizeof message, pattern, root, size, unit);
  return MessageBoxA(owner, message, packageSettings.title, MB_RETRYCANCEL | MB_ICONERROR);
}
}  // namespace

uint64_t CabinetExpandedSize(const char *path, int32_t *status) {
  *status = kNoRoom;
  uint64_t total = 0;
  if (!path) return total;
  // For reading only, and sharing everything: the check must not stand in the way of a
  // scanner or of anything else that holds the segment.
  HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) return total;
  // Read with the expansion's own reader, so that the sum is of the files it will write. A
  // segment that is no cabinet adds nothing here; the expansion rejects it afterwards.
  CabinetError error;
  CabinetReader *reader = CreateCabinetReader(&error);
  if (reader) {
    ListedFilesSize(reader, (int32_t)(INT_PTR)file, &total);
    DestroyCabinetReader(reader);
    *status = kOk;
  }
  CloseHandle(file);
  return total;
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
    // Measured again after every Retry: the person may have made room, or inserted the disk,
    // meanwhile. A drive that reports no free byte at all never counts as enough.
    uint64_t free = 0;
    int answer;
    if (!DriveFreeSpace(root, &free, 0)) {
      char message[kPathSize];
      LoadMessage(kTextDriveMissing, message);
      answer = MessageBoxA(owner, message, packageSettings.title, MB_RETRYCANCEL | MB_ICONERROR);
    } else if (free != 0 && free >= needed) {
      return 1;
    } else {
      answer = AskForSpace(root, needed, owner);
    }
    if (answer != IDRETRY) return 0;
  }
}
