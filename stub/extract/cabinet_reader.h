// The cabinet reader: libmspack's cabinet decompressor driven so that a handler decides about
// every file before a byte of it is written, in the order the cabinet stores its files:
//   cabinet info   once the cabinet is open             -1 aborts
//   partial file   a file that began in an earlier one  -1 aborts, else the file is passed over
//   copy file      a file is about to be expanded       0 skips it, -1 aborts, else the handle
//                                                       (of the file primitives) written to
//   close file     the file has been written            1 goes on, anything else aborts
//   next cabinet   a folder continues in the next one   -1 aborts; cabinetPath may be rewritten
//   file failed    the file's data could not be written  (after the reader closed the handle)
//                  whole; the handler removes what it made
// All reads and writes go through the stub's file primitives.
#ifndef SATCHEL_STUB_EXTRACT_CABINET_READER_H
#define SATCHEL_STUB_EXTRACT_CABINET_READER_H

#include <stdint.h>

enum NoticeKind {
  kNoticeCabinetInfo = 0,
  kNoticePartialFile = 1,
  kNoticeCopyFile = 2,
  kNoticeCloseFile = 3,
  kNoticeNextCabinet = 4,
  kNoticeEnumerate = 5,
  kNoticeFileFailed = 6,
};

// The reader's error numbers, as the classic cabinet decompression interface numbers them.
enum CabinetErrorNumber {
  kCabinetNoError = 0,
  kCabinetNotFound = 1,
  kCabinetNotACabinet = 2,
  kCabinetUnknownVersion = 3,
  kCabinetCorrupt = 4,
  kCabinetNoMemory = 5,
  kCabinetBadCompression = 6,
  kCabinetDecompressFailed = 7,
  kCabinetTargetFile = 8,
  kCabinetReserveMismatch = 9,
  kCabinetWrongCabinet = 10,
  kCabinetAborted = 11,
};

constexpr uint32_t kCabinetPathSize = 256;

struct FileNotice {
  uint32_t size;          // expanded size (copy file)
  const char *name;       // as stored, ANSI, folder parts separated by backslashes
  char *cabinetPath;      // next cabinet: where the reader will look (kCabinetPathSize bytes)
  int32_t handle;         // close file: the output file written
  uint16_t date, time;    // MS-DOS date and time, local
  uint16_t attributes;    // as stored
  uint16_t cabinetIndex;  // next cabinet: its number in the set, counted from 1
  uint32_t writeError;    // file failed: the system's error of a write it refused, else 0
};

// What the header test reports; the progress bar counts the files. The set's links are read by
// libmspack itself when the cabinet is expanded.
struct CabinetInfo {
  uint16_t folderCount, fileCount;
};

struct CabinetError {
  int number;  // CabinetErrorNumber
};

typedef int32_t (*CabinetNotify)(int kind, FileNotice *notice);
struct CabinetReader;

// Null when the decompressor cannot be made; error->number tells why.
CabinetReader *CreateCabinetReader(CabinetError *error);
// Reads the 36-byte header at the handle's position: nonzero for a cabinet of version 1.3.
int TestCabinet(CabinetReader *reader, int32_t handle, CabinetInfo *info);
// Expands the cabinet folder + name (joined as they are); nonzero on success, else the error
// number is in the reader's error record.
int ExpandCabinet(CabinetReader *reader, const char *name, const char *folder,
                  CabinetNotify notify);
// The expanded sizes of the files the cabinet open at handle lists, added up from the very list
// the expansion reads (the header's file-table offset, which the expansion does not use, plays
// no part); nonzero when it is a cabinet the reader can open.
int ListedFilesSize(CabinetReader *reader, int32_t handle, uint64_t *total);
void DestroyCabinetReader(CabinetReader *reader);

#endif
