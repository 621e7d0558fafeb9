// Only the cabinet headers and file tables are read, straight from the package: the segments are
// copied into the working folder only once the install run starts, and the destination page must
// refuse a folder too long for the files before anything is made.
#include <windows.h>
#include <string.h>

#include "package_names.h"
#include "base/own_file.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "cabinet_name.h"
#include "package_format.h"
#include "segment_cipher.h"

namespace {
constexpr uint32_t kHeaderSize = 36;                   // CFHEADER up to its fixed fields' end
constexpr uint32_t kEntryFixed = 16;                   // CFFILE before its name
constexpr uint32_t kEntryLargest = kEntryFixed + 256;  // with the longest name a cabinet holds
constexpr uint32_t kCabinetSignature = 0x4643534D;     // "MSCF"

int LeadByte(uint8_t byte) { return IsDBCSLeadByte(byte); }

// The package's file and the segment key while the tables are read (no key without a password).
int32_t file;
const uint8_t *key;
uint32_t keyLength;

// n bytes from offset `at` of the segment that starts at `start`, deciphered: false when they are
// not all there.
bool ReadSegment(uint32_t start, uint32_t at, uint8_t *out, uint32_t n) {
  start += at;
  if (FileSeek(file, (int32_t)start, FILE_BEGIN) != start || FileRead(file, out, n) != n)
    return false;
  if (key) TransformBuffer(out, n, key, keyLength, at, 0);
  return true;
}
}  // namespace

uint32_t LongestTargetName(void) {
  const PackageSettings &s = packageSettings;
  file = OpenOwnFile();
  if (file == kNoFile) return 0;
  // The password is empty, and the key none, unless the package has a password page.
  keyLength = (uint32_t)strlen(runState.password);
  uint8_t *made = MakeSegmentKey((const uint8_t *)runState.password, keyLength, kSegmentKeyMask,
                                 kSegmentKeyMaskSize);
  key = made;
  bool keep = s.keepFolders && (s.optionFlags & kOptionKeepFolders);
  uint32_t longest = 0, start = s.segmentOffset;
  char safe[kPathSize];
  for (uint32_t k = 0; k < s.segmentCount; start += s.segmentSizes[k++]) {
    uint32_t size = s.segmentSizes[k];
    uint8_t header[kHeaderSize];
    // A segment that is no cabinet adds nothing here; the expansion reports it.
    if (!ReadSegment(start, 0, header, kHeaderSize) || GetU32(header) != kCabinetSignature)
      continue;
    uint32_t at = GetU32(header + 16), files = GetU16(header + 28);
    if (at >= size) continue;
    uint32_t length = size - at;
    if (length > files * kEntryLargest) length = files * kEntryLargest;
    uint8_t *table = (uint8_t *)MemAlloc(length + 1);
    if (table && ReadSegment(start, at, table, length)) {
      table[length] = 0;  // a name cut by the table's end ends there
      for (uint32_t p = 0; files-- && p + kEntryFixed < length;) {
        const char *name = (const char *)table + p + kEntryFixed;
        // Empty unless the name was made safe: one that fits no folder at all is left to the
        // expansion, which refuses it.
        SafeCabinetName(name, keep, safe, sizeof safe, LeadByte);
        uint32_t n = (uint32_t)strlen(safe);
        if (n > longest) longest = n;
        p += kEntryFixed + (uint32_t)strlen(name) + 1;
      }
    }
    MemFree(table);
  }
  MemFree(made);
  FileClose(file);
  return longest;
}
