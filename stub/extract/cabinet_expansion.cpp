// Expands the segment cabinets into the target folder and takes every per-file decision: room on
// the drive, the output path, the extension's FileHook, the overwrite rules, and the stored times
// and attributes once the file is written.
#include <windows.h>
#include <string.h>

#include "base/message_pump.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "base/system_error.h"
#include "cabinet_name.h"
#include "cabinet_reader.h"
#include "extract.h"
#include "package_format.h"
#include "text/text.h"

namespace {
constexpr uint16_t kKeptAttributes = 0x27;  // read-only, hidden, system, archive
constexpr DWORD kBlockingAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
#define TEMPORARY_FILE_PATTERN "%ssat%X.tmp"  // the folder, a number of 16 bits

// What the current expansion reports to, and asks, the install run.
const ExtractProgress *progress;

// The output file that this run created (0 when the extension's FileHook opened it; zero so
// that it costs no initialised data): a new file has the archive attribute alone, so a cabinet
// that stores just that needs no call.
int32_t createdNew;

// The path the current file is written to, as FileHook left it: its close-file notice restores
// the attributes there without working the name out, and looking its folder up, a second time.
char writtenPath[kPathSize];

// A file that replaces an existing one is written under this temporary name in the same folder
// and takes the old one's place only when it is whole; empty for a new file.
char temporaryPath[kPathSize];

// The last folder below the target folder that was checked for links and made: the files of a
// folder come one after the other, so its folder is looked up once, not for every file.
char checkedFolder[kPathSize];

// The free space the drive last reported, what was passed to be written since, and the drive's
// cluster size, the most by which a file's last cluster can exceed its size.
uint64_t knownFree, usedSince;
uint32_t clusterBytes;
constexpr uint64_t kFreeSafety = 16u << 20;

int LeadByte(uint8_t byte) { return IsDBCSLeadByte(byte); }

bool KeepsFolders(void) {
  return packageSettings.keepFolders && (packageSettings.optionFlags & kOptionKeepFolders);
}

// driveRoot: "C:\" for a target on a drive, empty for a network path (no free-space checks).
void SetDriveRoot(void) {
  char *root = runState.driveRoot;
  root[0] = 0;
  const char *colon = strchr(runState.targetFolder, ':');
  if (!colon) return;
  lstrcpynA(root, runState.targetFolder, (int)(colon - runState.targetFolder) + 2);
  strcat(root, DRIVE_ROOT_SUFFIX);
}

// Makes the folders of path below its first `from` bytes (the target folder, which may itself be
// a link). A folder link (a junction, or a symbolic link) on the way would carry the files to
// wherever it leads: it ends the run. A folder that OneDrive keeps is a reparse point too, and
// no link. The folders that the last checked folder shares with this
// one were looked at already.
bool MakeFoldersBelow(char *path, size_t from) {
  size_t i = 0, shared = 0;
  for (; path[i] && path[i] == checkedFolder[i]; i++)
    if (path[i] == '\\') shared = i + 1;
  if (path[i] == 0 && checkedFolder[i] == '\\') return true;  // a folder above the last one
  if (checkedFolder[i] == 0 && path[i] == '\\') shared = i + 1;
  if (shared < from) shared = from;
  for (char *p = path + shared;; p = CharNextA(p)) {
    char c = *p;
    if (c != '\\' && c != 0) continue;
    *p = 0;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && IsLinkAt(path, attributes)) {
      NoteFailureCode(path, 0);
      runState.expandError = kCodeFolderLink;
      return false;
    }
    *p = c;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      MakeFolderPath(path);  // this one and every folder below it are new
      return true;
    }
    if (c == 0) return true;
  }
}

// The temporary name beside a file that is replaced: made new, under a number of the run's own,
// and written through the handle that made it. A name that is taken (another program's file, or
// a link or hard link someone put there to have the package's data written into a file of
// theirs) is never opened: the next number is tried.
HANDLE CreateTemporary(const char *folder) {
  UINT unique = GetTickCount();
  for (UINT tries = 0; tries < 0x10000; tries++, unique++) {
    if (FormatText(temporaryPath, kPathSize, TEMPORARY_FILE_PATTERN, folder, unique & 0xFFFF) >=
        (int)kPathSize - 1) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      break;
    }
    HANDLE file =
        CreateFileA(temporaryPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// A file that cannot be written ends the expansion with 308, and the message names it and the
// system's reason (a path too long, a file another program holds, a folder without rights).
int32_t WriteFailed(const char *subject, DWORD error) {
  NoteFailureCode(subject, error);
  runState.expandError = kCodeReaderBase + kCabinetTargetFile;
  return -1;
}

// Copy file: decides and opens the output, or says why not (0 skip, -1 abort).
int32_t DecideCopy(FileNotice *notice) {
  if (runState.driveRoot[0]) {
    // The drive is asked again only when the files written since its last answer, each counted
    // with a cluster's worth of slack, could have used up the room this file needs: under Wine
    // every question opens the drive's root, a wine-server round trip or three per file. Near a
    // full drive (within kFreeSafety) it is asked for every file.
    uint64_t need = (uint64_t)notice->size + kFreeSafety;
    if (knownFree == 0 || usedSince + need > knownFree) {
      if (!DriveFreeSpace(runState.driveRoot, &knownFree, 0)) knownFree = 0;
      usedSince = 0;
    }
    if (knownFree != 0 && knownFree < notice->size) {
      NoteFailureCode(notice->name, 0);
      runState.expandError = kCodeFileTooLarge;
      return -1;
    }
    usedSince += (uint64_t)notice->size + clusterBytes;
  }
  char path[kPathSize];
  bool tooLong = false;
  if (!TargetPathFor(path, runState.targetFolder, notice->name, &tooLong)) {
    // A name that leaves nothing (only dots, separators or a drive) names no file; one whose
    // path does not fit must not be written under a cut name; a folder link ends the run.
    if (runState.expandError) return -1;
    if (!tooLong) return 0;
    return WriteFailed(notice->name, ERROR_FILENAME_EXCED_RANGE);
  }
  int32_t answer = runState.fileHook ? runState.fileHook(path) : 1;
  path[kPathSize - 1] = 0;
  // The file is written where the hook left the path, and its attributes are restored there. A
  // file the hook opened itself gets its times through the handle and no attributes: its path is
  // not known, and the one in the buffer may name another file.
  strcpy(writtenPath, answer == 1 ? path : "");
  if (answer != 1) return answer;
  // Most files are new. Creating one only if it is not there asks the file system about the name
  // once; asking whether it exists first and then creating it would ask twice, and under Wine
  // every question about a name that is not there yet scans the whole folder.
  if (runState.cancelled) return -1;
  temporaryPath[0] = 0;
  HANDLE created =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
  if (created != INVALID_HANDLE_VALUE) return createdNew = (int32_t)(INT_PTR)created;
  createdNew = 0;
  // Something has the name: a file, a folder, or a link, one that leads nowhere included (no
  // attribute query sees that one, but it is there, and a create through it would write where
  // it leads). Any other refusal is the system's to explain.
  if (GetLastError() != ERROR_FILE_EXISTS) return WriteFailed(path, GetLastError());
  if (runState.overwriteMode == 0) {
    int overwrite = 0;
    runState.overwriteMode = progress->askOverwrite(path, &overwrite);
    if (runState.cancelled) return -1;
    if (!overwrite) return 0;
  } else if (runState.overwriteMode == 1) {
    return 0;
  }
  // The old file stays as it is until the new one is whole: the new one is written under a
  // temporary name beside it (the same volume, so that the rename is one step), which never
  // opens the old file, nor writes through it when it is a link.
  char folder[kPathSize];
  ParentFolder(folder, path);  // "C:" for a file in a root, hence the backslash
  AddBackslash(folder);
  HANDLE temporary = CreateTemporary(folder);
  if (temporary == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    temporaryPath[0] = 0;
    return WriteFailed(path, error);
  }
  return createdNew = (int32_t)(INT_PTR)temporary;
}

// The whole new file takes the old one's name. Windows refuses to replace a read-only file;
// the bits in the way are cleared only then, so that a link (which Wine shows with the
// attributes of what it leads to) never has them cleared on a file outside. A scanner that
// holds the new file for a moment after it was closed is waited for.
bool PutInPlace(const char *path) {
  DWORD old = 0, error;
  bool cleared = false;
  for (int attempt = 0; attempt < 20; attempt++) {
    if (MoveFileExA(temporaryPath, path, MOVEFILE_REPLACE_EXISTING)) return true;
    error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && !cleared) {
      old = GetFileAttributesA(path);
      if (old == INVALID_FILE_ATTRIBUTES || IsLinkAt(path, old) || !(old & kBlockingAttributes))
        break;
      cleared = SetFileAttributesA(path, old & ~kBlockingAttributes);
    } else if (error != ERROR_SHARING_VIOLATION) {
      break;
    }
    Sleep(50);
  }
  if (cleared) SetFileAttributesA(path, old);
  NoteFailureCode(path, error);  // the refusal of the move, for the message
  return false;
}

int32_t FinishFile(FileNotice *notice) {
  if (RestoreFileInfo(writtenPath, notice) != 0) {
    runState.expandError = kCodeReaderBase + kCabinetTargetFile;
    return -1;
  }
  progress->fileWritten();
  return 1;
}

// The file's data could not be written whole (a full disk, data that do not decode, a Cancel):
// what this run made for it goes, and a file it was to replace stays as it was.
void RemoveFailedFile(const FileNotice *notice) {
  if (notice->writeError)
    NoteFailureCode(writtenPath[0] ? writtenPath : notice->name, notice->writeError);
  if (notice->handle != createdNew || createdNew == 0) return;
  DeleteFileA(temporaryPath[0] ? temporaryPath : writtenPath);
  temporaryPath[0] = 0;
  createdNew = 0;
}
}  // namespace

char *TargetPathFor(char *out, const char *folder, const char *name, bool *tooLong) {
  *tooLong = false;
  out[0] = 0;
  char safe[kPathSize];
  bool keep = KeepsFolders();
  CabinetNameStatus status = SafeCabinetName(name, keep, safe, sizeof safe, LeadByte);
  if (status != kNameOk) {
    *tooLong = status == kNameTooLong;
    return 0;
  }
  // The safe name's last backslash (never a trail byte) splits its folder part from the file.
  char *file = safe;
  for (char *p = safe; *p; p = CharNextA(p))
    if (*p == '\\') file = p + 1;
  size_t folderLength = strlen(folder);
  if (folderLength + strlen(safe) + 1 >= kPathSize) {
    *tooLong = true;
    return 0;
  }
  memcpy(out, folder, folderLength + 1);
  if (keep && file != safe) {
    file[-1] = 0;
    strcat(out, safe);
    CollapseRuns(out, out, '\\');
    if (strcmp(out, checkedFolder) != 0) {
      if (!MakeFoldersBelow(out, folderLength)) return 0;
      strcpy(checkedFolder, out);
    }
    AddBackslash(out);
  }
  strcat(out, file);
  return out;
}

int RestoreFileInfo(const char *path, const FileNotice *notice) {
  // The times go through the handle the file was written with, which has write access: opening
  // the file again by its name would cost one more name lookup per file, and under Wine every
  // lookup is a trip to the wine server. A time set explicitly is kept when the handle closes.
  FILETIME local, utc;
  if (DosDateTimeToFileTime(notice->date, notice->time, &local) &&
      LocalFileTimeToFileTime(&local, &utc))
    SetFileTime((HANDLE)(INT_PTR)notice->handle, &utc, 0, &utc);
  bool isNew = notice->handle == createdNew;
  FileClose(notice->handle);
  createdNew = 0;
  if (isNew && temporaryPath[0]) {
    bool placed = PutInPlace(path);
    if (!placed) DeleteFileA(temporaryPath);
    temporaryPath[0] = 0;
    if (!placed) return 1;
  }
  // After the handle is closed: a read-only file has its times set already. The new file, or the
  // temporary that took the old one's place, was made by this run with the archive bit alone.
  DWORD attributes = (DWORD)(notice->attributes & 0xFF & kKeptAttributes);
  if (path[0] && !(isNew && attributes == FILE_ATTRIBUTE_ARCHIVE))
    SetFileAttributesA(path, attributes);
  return 0;
}

int32_t OnCabinetNotify(int kind, FileNotice *notice) {
  PumpMessagesWhenDue();
  switch (kind) {
    case kNoticePartialFile:
      runState.expandError = kCodePartialFile;
      return -1;
    case kNoticeCopyFile: {
      int32_t answer = DecideCopy(notice);
      if (answer > 0) progress->fileStarted(notice->name);
      return answer;
    }
    case kNoticeCloseFile:
      return FinishFile(notice);
    case kNoticeFileFailed:
      RemoveFailedFile(notice);
      return 0;
    case kNoticeNextCabinet:
      FormatText(notice->cabinetPath, kCabinetPathSize, NEXT_CABINET_PATTERN,
                 runState.workingFolder, (unsigned)notice->cabinetIndex);
      return 0;
    default:
      return 100;  // anything else: go on
  }
}

int32_t ExpandSegments(const ExtractProgress *table, HWND owner) {
  progress = table;
  lstrcpynA(runState.targetFolder,
            runState.chosenFolder ? runState.chosenFolder : runState.workingFolder, kPathSize - 1);
  MakeFolderPath(runState.targetFolder);
  AddBackslash(runState.targetFolder);
  SetDriveRoot();
  clusterBytes = 64u << 10;
  if (runState.driveRoot[0]) DriveFreeSpace(runState.driveRoot, &knownFree, &clusterBytes);
  knownFree = 0;  // asked again at the first file: the free-space prompt may come between
  checkedFolder[0] = 0;

  CabinetError error;
  CabinetReader *reader = CreateCabinetReader(&error);
  if (!reader) return kCodeReaderSetup;
  if (runState.driveRoot[0] && !CheckFreeSpace(runState.driveRoot, owner)) {
    DestroyCabinetReader(reader);
    return kNoRoom;
  }
  runState.cancelled = 0;
  int32_t result = kOk;
  char path[kPathSize], name[16];
  for (uint32_t k = 1; SegmentPath(k, path) && PathExists(path, 0); k++) {
    int32_t cabinet = OpenSegment(path);
    CabinetInfo info;
    if (cabinet == kNoFile || !TestCabinet(reader, cabinet, &info)) {
      if (cabinet != kNoFile) FileClose(cabinet);
      DestroyCabinetReader(reader);
      return kCodeSegmentMissing;
    }
    table->cabinetStarted(info.fileCount);
    FormatText(name, sizeof name, SEGMENT_NAME_PATTERN, k);
    if (!ExpandCabinet(reader, name, runState.workingFolder, OnCabinetNotify))
      result = runState.expandError ? runState.expandError : kCodeReaderBase + error.number;
    FileClose(cabinet);
    if (runState.cancelled || result != kOk) break;
  }
  DestroyCabinetReader(reader);
  table->expansionEnded();
  return result;
}
