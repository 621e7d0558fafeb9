// The extraction engine: the segment files in the working folder, the segment cipher, the
// free-space check and the cabinet expansion into the target folder.
#ifndef SATCHEL_STUB_EXTRACT_EXTRACT_H
#define SATCHEL_STUB_EXTRACT_EXTRACT_H

#include <windows.h>
#include <stdint.h>

#include "base/working_folder.h"

struct FileNotice;

// What the extraction reports while it works and the question it asks, each through the procedure
// that the install run hands it here: the engine itself knows nothing of the run's windows.
struct ExtractProgress {
  void (*copyStarted)(uint32_t chunks);  // the segment copy begins; one chunkCopied per chunk
  void (*chunkCopied)(void);
  void (*cabinetStarted)(uint32_t files);  // a segment's cabinet of `files` files is expanded
  void (*fileStarted)(const char *name);   // a file is being written, by its name as stored
  void (*fileWritten)(void);               // that file was written whole and closed
  // An existing file at path: *overwriteThis is 1 to overwrite it, 0 to keep it. Returns the new
  // overwriteMode (0 ask, 1 never, 2 always); Cancel sets runState.cancelled.
  int (*askOverwrite)(const char *path, int *overwriteThis);
  void (*expansionEnded)(void);  // the cabinets were expanded, or one failed or was cancelled
};

#define SEGMENT_NAME_PATTERN "seg%u.cab"    // segment k, counted from 1
#define NEXT_CABINET_PATTERN "%sseg%u.cab"  // working folder, number of the next cabinet
#define DRIVE_ROOT_SUFFIX "\\"              // "C:" becomes the root "C:\"

// The working folder's segment file for k (from 1) into out (kPathSize bytes); false when the path
// would not fit.
bool SegmentPath(uint32_t k, char *out);

// The code of a run stopped by the person's Cancel (the cabinet reader's "aborted").
constexpr int32_t kCodeCancelled = 311;

// Makes the working folder when there is none yet and copies every segment into it: 0, 5, 6, 2
// (copyFailed), 311 after a Cancel, or 38 when the copy buffer cannot be had.
int32_t ExtractSegments(const ExtractProgress *progress);
// A segment file opened for the expansion (as FileOpen's kOpenBinary, never created) and
// deleted (as itself, and only inside the working folder), each retried while an antivirus
// scanner holds the file just written.
int32_t OpenSegment(char *path);
bool DeleteSegment(const char *path);

// Enciphers (encipher nonzero) or deciphers the segment file in place: 1 done, 0 not touched.
int TransformSegment(const char *path, const uint8_t *password, uint32_t n, int encipher);

// 1 when the drive of root has room for every segment's files, 0 when a segment cannot be read
// or the person gave up at the free-space prompt.
int CheckFreeSpace(const char *root, HWND owner);
// The expanded size of the files listed in a segment (0 for one that is no cabinet); *status 0
// read, -10 unreadable.
uint64_t CabinetExpandedSize(const char *path, int32_t *status);
// count scaled for display; unit receives the unit's text.
double FormatSize(uint64_t count, char *unit, uint32_t capacity);

// Expands every segment into the target folder: 0, 9, -10, 10, 34, 307 or 300 + reader error.
// owner (or none) owns the free-space boxes.
int32_t ExpandSegments(const ExtractProgress *progress, HWND owner);
int32_t OnCabinetNotify(int kind, FileNotice *notice);
// The output path of a cabinet name; null when the name leaves nothing usable (*tooLong tells
// whether it was because the path would not fit).
char *TargetPathFor(char *out, const char *folder, const char *name, bool *tooLong);
int RestoreFileInfo(const char *path, const FileNotice *notice);

#endif
