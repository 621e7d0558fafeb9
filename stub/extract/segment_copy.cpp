// The working folder and the copy of the segments out of the package, one file per segment.
#include <windows.h>
#include <string.h>

#include "base/message_pump.h"
#include "base/own_file.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "extract.h"
#include "text/text.h"

namespace {
constexpr uint32_t kChunkSize = 0x40000;  // 256 KiB: one read, one write, one pump per chunk

// GetTempFileNameA picks a free name and creates the file, so two packages started at once never
// share a folder. The file is deleted and its name, with the dots made tildes, becomes the folder.
bool MakeWorkingFolder(void) {
  char *folder = runState.workingFolder;
  folder[0] = 0;
  // GetTempFileNameA needs the folder to leave room for the 14 characters of its name.
  const char *temp = folderVariables.tempFolder;
  if (!temp || !temp[0] || strlen(temp) > kPathSize - 16) return false;
  if (!GetTempFileNameA(temp, WORKING_FOLDER_PREFIX, 0, folder) || !folder[0]) {
    folder[0] = 0;
    return false;
  }
  DeleteFileA(folder);
  ReplaceChar(folder, '.', '~');
  MakeFolderPath(folder);
  if (strlen(folder) + sizeof WORKING_FOLDER_SUFFIX > kPathSize) {
    RemoveDirectoryA(folder);
    folder[0] = 0;
    return false;
  }
  strcat(folder, WORKING_FOLDER_SUFFIX);
  return true;
}

// Copies segment k (its size) from the package's current position; 0, 6 or 2.
int32_t CopySegment(int32_t package, uint32_t k, uint8_t *buffer, const ExtractProgress *progress) {
  char path[kPathSize];
  if (!SegmentPath(k, path)) return kCodeSegmentCreate;
  int32_t segment = FileOpen(path, kOpenBinary | kOpenCreate | kOpenReadWrite, 0);
  if (segment == kNoFile) {
    DeleteFileA(path);
    return kCodeSegmentCreate;
  }
  uint32_t size = packageSettings.segmentSizes[k - 1];
  uint32_t remaining = size, copied = 0;
  while (remaining != 0 && !runState.cancelled) {
    uint32_t n = remaining < kChunkSize ? remaining : kChunkSize;
    uint32_t got = FileRead(package, buffer, n);
    FileWrite(segment, buffer, got);
    PumpMessages(0);
    copied += got;
    // The count asked for, not the count got: a package cut short cannot keep the loop going.
    remaining -= n;
    progress->chunkCopied();
  }
  FileClose(segment);
  if (copied != size) {
    runState.copyFailed = 1;
    return kCodeCopyFailed;
  }
  return kOk;
}
}  // namespace

void ReplaceChar(char *text, char find, char replacement) {
  for (; *text; text++)
    if (*text == find) *text = replacement;
}

bool SegmentPath(uint32_t k, char *out) {
  char name[16];
  FormatText(name, sizeof name, SEGMENT_NAME_PATTERN, k);
  size_t folder = strlen(runState.workingFolder), length = strlen(name);
  if (folder + length + 1 > kPathSize) return false;
  memcpy(out, runState.workingFolder, folder);
  memcpy(out + folder, name, length + 1);
  return true;
}

int32_t ExtractSegments(const ExtractProgress *progress) {
  // Without a folder of its own the copy must not go on: the segments, and without TargetFolder
  // the expanded files, would land in whatever folder the text happened to name.
  if (!MakeWorkingFolder()) return kCodeSegmentCreate;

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
