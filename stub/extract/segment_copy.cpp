// The copy of the segments out of the package into the working folder, one file per segment.
#include <windows.h>
#include <string.h>

#include "base/message_pump.h"
#include "base/inside_folder.h"
#include "base/own_file.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "base/sharing_retry.h"
#include "extract.h"
#include "text/text.h"

namespace {
constexpr uint32_t kChunkSize = 0x40000;  // 256 KiB: one read, one write, one pump per chunk

// Copies segment k (its size) from the package's current position; 0, 6 or 2.
int32_t CopySegment(int32_t package, uint32_t k, uint8_t *buffer, const ExtractProgress *progress) {
  char path[kPathSize];
  if (!SegmentPath(k, path)) return kCodeSegmentCreate;
  // Made new: a name someone else put into the folder (a link, a hard link to a file of
  // theirs) is never written through.
  int32_t segment = FileOpen(path, kOpenBinary | kOpenCreate | kOpenExclusive | kOpenReadWrite, 0);
  if (segment == kNoFile) return kCodeSegmentCreate;
  uint32_t size = packageSettings.segmentSizes[k - 1];
  uint32_t remaining = size, copied = 0;
  while (remaining != 0 && !runState.cancelled) {
    uint32_t n = remaining < kChunkSize ? remaining : kChunkSize;
    uint32_t got = FileRead(package, buffer, n);
    // What was written is what counts: on a full TEMP drive the write stops short, and a cut
    // segment must end the copy here rather than reach the expansion as a damaged package.
    uint32_t written = FileWrite(segment, buffer, got);
    copied += written;
    if (written != got) break;
    PumpMessages(0);
    // The count asked for, not the count got: a package cut short cannot keep the loop going.
    remaining -= n;
    progress->chunkCopied();
  }
  FileClose(segment);
  // The person's own Cancel is no failed copy: the run ends as cancelled, not blamed on TEMP.
  if (runState.cancelled) return kCodeCancelled;
  if (copied != size) {
    runState.copyFailed = 1;
    return kCodeCopyFailed;
  }
  return kOk;
}
}  // namespace

bool SegmentPath(uint32_t k, char *out) {
  char name[16];
  FormatText(name, sizeof name, SEGMENT_NAME_PATTERN, k);
  size_t folder = strlen(runState.workingFolder), length = strlen(name);
  if (folder + length + 1 > kPathSize) return false;
  memcpy(out, runState.workingFolder, folder);
  memcpy(out + folder, name, length + 1);
  return true;
}

bool DeleteSegment(const char *path) {
  WCHAR inside[kFinalPathSize];
  FinalFolderPath(runState.workingFolder, inside);
  return DeleteInside(path, inside, true);
}

int32_t OpenSegment(char *path) {
  // Tried quietly while a scanner holds it; the last try is FileOpen's, for reading (all the
  // cabinet test does) and never creating, whose box names a file that stays refused.
  uint32_t pauses = 0;
  do {
    HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file != INVALID_HANDLE_VALUE) return (int32_t)(INT_PTR)file;
  } while (RetryWhenShared(&pauses));
  return FileOpen(path, kOpenRead, 0);
}

int32_t ExtractSegments(const ExtractProgress *progress) {
  // Without a folder of its own the copy must not go on: the segments, and without TargetFolder
  // the expanded files, would land in whatever folder the text happened to name. The side files
  // may have made it already.
  if (!MakeWorkingFolder()) return kCodeSegmentCreate;
  runState.segmentsCopied = 1;

  int32_t package = OpenOwnFile();
  if (package == kNoFile) return kCodePackageRead;
  uint8_t *buffer = (uint8_t *)MemAlloc(kChunkSize);
  if (!buffer) {
    FileClose(package);
    return kCodeNoMemory;
  }
  int32_t result = kOk;
  if (FileSeek(package, (int32_t)packageSettings.segmentOffset, FILE_BEGIN) !=
      packageSettings.segmentOffset)
    result = kCodeCopyFailed;
  progress->copyStarted(packageSettings.segmentBytes / kChunkSize);
  for (uint32_t k = 1; result == kOk && k <= packageSettings.segmentCount; k++)
    result = CopySegment(package, k, buffer, progress);
  if (result == kCodeCopyFailed) runState.copyFailed = 1;
  FileClose(package);
  MemFree(buffer);
  return result;
}
