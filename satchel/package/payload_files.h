// The files a package carries, gathered from the files and folders named on the command line.
#ifndef SATCHEL_PAYLOAD_FILES_H
#define SATCHEL_PAYLOAD_FILES_H

#include <filesystem>
#include <string>
#include <vector>

#include "cabinet/payload_file.h"

struct PayloadScan {
  std::vector<PayloadFile> files;  // sorted by stored name (bytes), so the package is the same
                                   // whatever order the file system lists them in
  std::vector<std::string> warnings;
};

// A file argument contributes its base name, a folder argument the files below it, named by
// their path relative to it with backslashes between the parts. Names are converted to
// the package's code page (Windows-1252 unless given) and checked against what Windows can hold. Throws SatchelError: kExitIoError for
// an argument that does not exist or a folder that cannot be read; kExitBadInput for a name that
// cannot be stored, something that is not a regular file or folder (a FIFO, a device, a link to
// a folder), and names that Windows would take for the same file (equal but for case; without
// keepFolders, the same file name in two folders, since all land in the target folder).
PayloadScan CollectPayload(const std::vector<std::filesystem::path> &arguments, bool keepFolders,
                           unsigned codePage = 1252);

// The MS-DOS date and time cabinets store for a moment of this machine's local time. Moments
// before 1980 are stored as 1980-01-01 00:00:00 and after 2107 as 2107-12-31 23:59:58 (the DOS
// range); *clamped says so. DOS keeps even seconds: an odd second is stored one lower.
void DosDateTimeOf(int64_t seconds, uint16_t *date, uint16_t *time, bool *clamped);

#endif
