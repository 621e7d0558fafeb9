// libmspack's cabinet decompressor behind the notification model of cabinet_reader.h. The library
// gets the stub's own file primitives as its mspack_system; the handler's answer for each file is
// honoured before anything is written: the library is told to write into the handle that the
// copy-file answer returned, through a file record that names that handle.
#include <windows.h>
#include <string.h>

#include <mspack.h>
#include "cab.h"  // libmspack's own records: which folder continues from or into another cabinet

#include "cabinet_reader.h"
#include "base/ansi_form.h"
#include "base/message_pump.h"
#include "base/primitives.h"
#include "base/run_state.h"

// libmspack's decompressor with only the methods the stub calls (cabinet_decompressor.c).
extern "C" mscab_decompressor *CreateCabinetDecompressor(mspack_system *system);

// The path of a cabinet joined to the one expanded: libmspack keeps the pointer it opened a
// cabinet by and opens it again by it to read its data, so each needs a place of its own.
struct JoinedPath {
  JoinedPath *next;
  char path[kCabinetPathSize];
};

struct CabinetReader {
  mspack_system system;  // first, so the library's self pointer is the reader
  mscab_decompressor *cabd;
  CabinetError *error;
  int32_t output;  // the handle the current copy-file answer returned
  // The set and index of the cabinet expanded last (index 0xFFFF before the first): a file that
  // continues from it was expanded with it, when that cabinet joined this one.
  uint16_t lastSetId, lastSetIndex;
  // Where in its folder the last file that ran on into the next cabinet ends: of the cabinet
  // expanded last, and of the one being expanded.
  uint32_t spanEnd, nextSpanEnd;
  JoinedPath *joined;  // released when the expanded cabinet is closed
};

namespace {
// The system's error of the last output write that fell short, for the file-failed notice.
DWORD outputWriteError;

constexpr uint32_t kHeaderSize = 36;

// The name libmspack is given for the output file: the open of this very pointer yields the
// handle the handler returned instead of a file opened by name.
const char kNotifiedOutput[] = "<output chosen by the handler>";
// And the cabinet a caller opened itself, whose handle it lent the reader in `output`.
const char kLentCabinet[] = "<cabinet lent by the caller>";

struct ReaderFile {
  int32_t handle;
  bool owned;  // false for the handler's output file, which its close-file notice closes
  bool output;
};

// libmspack's error codes onto the reader's error numbers.
const uint8_t kErrorOf[] = {
    kCabinetNoError,           // MSPACK_ERR_OK
    kCabinetWrongCabinet,      // ARGS: only the joining of a set passes arguments it may refuse
    kCabinetNotFound,          // OPEN: a cabinet file could not be opened
    kCabinetCorrupt,           // READ: a cabinet ended before its headers or data did
    kCabinetTargetFile,        // WRITE: the output file took fewer bytes (the disk is full)
    kCabinetCorrupt,           // SEEK: an offset in the cabinet points outside it
    kCabinetNoMemory,          // NOMEMORY
    kCabinetNotACabinet,       // SIGNATURE: no "MSCF" where a cabinet should start
    kCabinetCorrupt,           // DATAFORMAT: a header or a block is malformed
    kCabinetCorrupt,           // CHECKSUM: a data block fails its checksum
    kCabinetDecompressFailed,  // CRUNCH: never raised while reading, kept for completeness
    kCabinetDecompressFailed,  // DECRUNCH: the compressed data do not decode
};

int ErrorOf(int mspackError) {
  if (mspackError < 0 || mspackError >= (int)sizeof kErrorOf) return kCabinetCorrupt;
  return kErrorOf[mspackError];
}

CabinetReader *ReaderOf(mspack_system *self) { return (CabinetReader *)self; }

mspack_file *SysOpen(mspack_system *self, const char *filename, int mode) {
  ReaderFile *file = (ReaderFile *)MemAlloc(sizeof(ReaderFile));
  if (!file) return 0;
  file->output = filename == kNotifiedOutput;
  file->owned = !file->output && filename != kLentCabinet;
  if (!file->owned) {
    file->handle = ReaderOf(self)->output;
    return (mspack_file *)file;
  }
  int flags = kOpenBinary | kOpenReadWrite;
  if (mode == MSPACK_SYS_OPEN_READ) flags = kOpenRead;
  if (mode == MSPACK_SYS_OPEN_WRITE) flags |= kOpenCreate;
  char path[kPathSize];
  lstrcpynA(path, filename, sizeof path);
  file->handle = FileOpen(path, flags, 0);
  if (file->handle == kNoFile) {
    MemFree(file);
    return 0;
  }
  if (mode == MSPACK_SYS_OPEN_APPEND) FileSeek(file->handle, 0, FILE_END);
  return (mspack_file *)file;
}

void SysClose(mspack_file *f) {
  ReaderFile *file = (ReaderFile *)f;
  if (file->owned) FileClose(file->handle);
  MemFree(file);
}

int SysRead(mspack_file *f, void *buffer, int bytes) {
  if (bytes < 0) return -1;
  return (int)FileRead(((ReaderFile *)f)->handle, buffer, (uint32_t)bytes);
}

int SysWrite(mspack_file *f, void *buffer, int bytes) {
  if (bytes < 0) return -1;
  ReaderFile *file = (ReaderFile *)f;
  if (file->output) {
    // A large file is written in 32 KiB frames; between them the progress dialog paints and its
    // Cancel is heard. A confirmed Cancel stops the file at once: the failed write makes the
    // handler remove what it had begun, so nothing half written is left.
    PumpMessagesWhenDue();
    if (runState.cancelled) return -1;
  }
  uint32_t written = FileWrite(file->handle, buffer, (uint32_t)bytes);
  // The system's reason (a full disk, a file locked by another program), for the message.
  if (file->output && written != (uint32_t)bytes) outputWriteError = GetLastError();
  return (int)written;
}

int SysSeek(mspack_file *f, off_t offset, int mode) {
  // The library's seek modes are the system's FILE_BEGIN, FILE_CURRENT and FILE_END.
  return FileSeek(((ReaderFile *)f)->handle, (int32_t)offset, mode) == 0xFFFFFFFFu ? -1 : 0;
}

off_t SysTell(mspack_file *f) {
  return (off_t)FileSeek(((ReaderFile *)f)->handle, 0, FILE_CURRENT);
}

void SysMessage(mspack_file *, const char *, ...) {}  // the reader reports by error numbers only

void *SysAlloc(mspack_system *, size_t bytes) { return MemAlloc((uint32_t)bytes); }

void SysCopy(void *source, void *destination, size_t bytes) { memcpy(destination, source, bytes); }

bool Fail(CabinetReader *reader, int number) {
  reader->error->number = number;
  return false;
}

// Names flagged as UTF-8 (gcab writes them so) are turned into the ANSI code page character by
// character; a character it lacks becomes '_'. Never a look-alike: Windows' best fit would make
// "ł.txt" the package's own "l.txt", and a fullwidth reverse solidus a folder separator. A name
// whose ANSI form does not fit is "_" as a whole, never cut to another name.
const char *AnsiName(const mscabd_file *file, char *buffer, uint32_t size) {
  if (!(file->attribs & MSCAB_ATTRIB_UTF_NAME)) return file->filename;
  WCHAR wide[kPathSize];
  bool whole = MultiByteToWideChar(CP_UTF8, 0, file->filename, -1, wide, kPathSize) != 0;
  uint32_t at = 0;
  for (const WCHAR *c = wide; whole && *c;) {
    int units = IS_HIGH_SURROGATE(c[0]) && IS_LOW_SURROGATE(c[1]) ? 2 : 1;
    char bytes[8];
    int n = AnsiForm(c, units, bytes, sizeof bytes);
    if (n == 0) bytes[0] = '_', n = 1;
    if (at + (uint32_t)n >= size)
      whole = false;
    else
      memcpy(buffer + at, bytes, (size_t)n);
    at += (uint32_t)n;
    c += units;
  }
  if (!whole)
    lstrcpynA(buffer, "_", size);
  else
    buffer[at] = 0;
  return buffer;
}

uint16_t DosDate(const mscabd_file *file) {
  return (uint16_t)(((file->date_y - 1980) << 9) | (file->date_m << 5) | file->date_d);
}

uint16_t DosTime(const mscabd_file *file) {
  return (uint16_t)((file->time_h << 11) | (file->time_m << 5) | (file->time_s >> 1));
}

// The folder of the file continues in the next cabinet: ask where it is, open it and join it to
// this one, so that the file can be read across the two.
bool JoinNextCabinet(CabinetReader *reader, mscabd_cabinet *cab, CabinetNotify notify,
                     FileNotice *notice) {
  // Until the handler says otherwise, the reader looks for the name the cabinet gives.
  char *path = notice->cabinetPath;
  lstrcpynA(path, cab->nextname, kCabinetPathSize);
  notice->cabinetIndex = (uint16_t)(cab->set_index + 2);
  if (notify(kNoticeNextCabinet, notice) == -1) return Fail(reader, kCabinetAborted);
  JoinedPath *kept = (JoinedPath *)MemAlloc(sizeof(JoinedPath));
  if (!kept) return Fail(reader, kCabinetNoMemory);
  memcpy(kept->path, path, kCabinetPathSize);
  kept->next = reader->joined;
  reader->joined = kept;
  mscabd_cabinet *next = reader->cabd->open(reader->cabd, kept->path);
  if (!next) return Fail(reader, ErrorOf(reader->cabd->last_error(reader->cabd)));
  int number = kCabinetNoError;
  if (next->set_id != cab->set_id || next->set_index != cab->set_index + 1)
    number = kCabinetWrongCabinet;
  else if (((mscabd_cabinet_p *)next)->block_resv != ((mscabd_cabinet_p *)cab)->block_resv)
    number = kCabinetReserveMismatch;
  else if (reader->cabd->append(reader->cabd, cab, next) != MSPACK_ERR_OK)
    number = kCabinetWrongCabinet;
  if (number == kCabinetNoError) return true;  // closed with the first cabinet from now on
  reader->cabd->close(reader->cabd, next);
  return Fail(reader, number);
}

// A method the decoders know, with a window they can make: LZX takes 2^15 to 2^21 bytes, Quantum
// 2^10 to 2^21. A window outside is another compression, not a lack of memory.
bool KnownCompression(const mscabd_folder *folder) {
  int type = folder->comp_type & cffoldCOMPTYPE_MASK, window = folder->comp_type >> 8 & 0x1F;
  if (type == MSCAB_COMP_LZX) return window >= 15 && window <= 21;
  if (type == MSCAB_COMP_QUANTUM) return window >= 10 && window <= 21;
  return type < MSCAB_COMP_QUANTUM;
}

// Every file of the cabinet in its stored order, so that a folder is decompressed once, front to
// back. Only the cabinet's own files: a joined next cabinet adds its files to the same list.
bool ExpandFiles(CabinetReader *reader, mscabd_cabinet *cab, CabinetNotify notify) {
  char nameBuffer[kPathSize], cabinetPath[kCabinetPathSize];
  FileNotice notice;
  memset(&notice, 0, sizeof notice);
  notice.cabinetPath = cabinetPath;
  if (notify(kNoticeCabinetInfo, &notice) == -1) return Fail(reader, kCabinetAborted);
  uint32_t count = 0;
  for (mscabd_file *file = cab->files; file; file = file->next) count++;

  mscabd_file *file = cab->files;
  mscabd_folder_p *continuing = 0;
  for (uint32_t i = 0; i < count; i++, file = file->next) {
    mscabd_folder_p *fol = (mscabd_folder_p *)file->folder;
    notice.name = AnsiName(file, nameBuffer, sizeof nameBuffer);
    notice.size = file->length;
    uint32_t end = file->offset + file->length;
    if (fol->merge_prev) {
      // Its first bytes are in an earlier cabinet. The one expanded just before, when it is the
      // previous one of this set, held them and was joined to this one: a file that it ran on
      // into this one was written with it. Any other file of the folder was not.
      bool written = reader->lastSetId == cab->set_id &&
                     reader->lastSetIndex + 1 == cab->set_index && end <= reader->spanEnd;
      if (!written && notify(kNoticePartialFile, &notice) == -1)
        return Fail(reader, kCabinetAborted);
      if (written && end > reader->nextSpanEnd) reader->nextSpanEnd = end;
      continue;
    }
    // A file may run through several cabinets: each next one is joined to the end of the chain
    // until its folder ends.
    // The folder that runs on is taken before the join: joined, it no longer says so.
    if (fol->merge_next) continuing = fol;
    if (fol == continuing && end > reader->nextSpanEnd) reader->nextSpanEnd = end;
    for (mscabd_cabinet *last = cab; fol->merge_next && last->nextname; last = last->nextcab)
      if (!last->nextcab && !JoinNextCabinet(reader, last, notify, &notice)) return false;
    if (!KnownCompression(file->folder)) return Fail(reader, kCabinetBadCompression);
    int32_t answer = notify(kNoticeCopyFile, &notice);
    if (answer == -1) return Fail(reader, kCabinetAborted);
    if (answer == 0) continue;
    reader->output = answer;
    outputWriteError = 0;
    int error = reader->cabd->extract(reader->cabd, file, kNotifiedOutput);
    notice.handle = answer;
    if (error != MSPACK_ERR_OK) {
      notice.writeError = outputWriteError;
      FileClose(answer);
      notify(kNoticeFileFailed, &notice);
      return Fail(reader, runState.cancelled ? kCabinetAborted : ErrorOf(error));
    }
    notice.date = DosDate(file);
    notice.time = DosTime(file);
    notice.attributes = (uint16_t)file->attribs;
    if (notify(kNoticeCloseFile, &notice) != 1) return Fail(reader, kCabinetAborted);
  }
  return true;
}
}  // namespace

CabinetReader *CreateCabinetReader(CabinetError *error) {
  error->number = kCabinetNoMemory;
  CabinetReader *reader = (CabinetReader *)MemAlloc(sizeof(CabinetReader));
  if (!reader) return 0;
  memset(reader, 0, sizeof *reader);
  reader->system.open = SysOpen;
  reader->system.close = SysClose;
  reader->system.read = SysRead;
  reader->system.write = SysWrite;
  reader->system.seek = SysSeek;
  reader->system.tell = SysTell;
  reader->system.message = SysMessage;
  reader->system.alloc = SysAlloc;
  reader->system.free = MemFree;
  reader->system.copy = SysCopy;
  reader->error = error;
  reader->lastSetIndex = 0xFFFF;
  reader->cabd = CreateCabinetDecompressor(&reader->system);
  if (!reader->cabd) {
    MemFree(reader);
    return 0;
  }
  error->number = kCabinetNoError;
  return reader;
}

int TestCabinet(CabinetReader *, int32_t handle, CabinetInfo *info) {
  uint8_t header[kHeaderSize];
  if (FileRead(handle, header, kHeaderSize) != kHeaderSize) return 0;
  if (memcmp(header, "MSCF", 4) != 0 || header[24] != 3 || header[25] != 1) return 0;
  info->folderCount = (uint16_t)(header[26] | header[27] << 8);
  info->fileCount = (uint16_t)(header[28] | header[29] << 8);
  return 1;
}

int ExpandCabinet(CabinetReader *reader, const char *name, const char *folder,
                  CabinetNotify notify) {
  char path[kPathSize];
  size_t length = strlen(folder);
  if (length + strlen(name) >= sizeof path) return Fail(reader, kCabinetNotFound);
  memcpy(path, folder, length);
  strcpy(path + length, name);
  reader->error->number = kCabinetNoError;
  mscabd_cabinet *cab = reader->cabd->open(reader->cabd, path);
  if (!cab) return Fail(reader, ErrorOf(reader->cabd->last_error(reader->cabd)));
  bool ok = ExpandFiles(reader, cab, notify);
  reader->lastSetId = cab->set_id;
  reader->lastSetIndex = cab->set_index;
  reader->spanEnd = reader->nextSpanEnd;
  reader->nextSpanEnd = 0;
  reader->cabd->close(reader->cabd, cab);
  while (JoinedPath *kept = reader->joined) {
    reader->joined = kept->next;
    MemFree(kept);
  }
  return ok;
}

int ListedFilesSize(CabinetReader *reader, int32_t handle, uint64_t *total) {
  *total = 0;
  reader->output = handle;
  mscabd_cabinet *cab = reader->cabd->open(reader->cabd, kLentCabinet);
  if (!cab) return 0;
  for (mscabd_file *file = cab->files; file; file = file->next) *total += file->length;
  reader->cabd->close(reader->cabd, cab);
  return 1;
}

void DestroyCabinetReader(CabinetReader *reader) {
  if (!reader) return;
  mspack_destroy_cab_decompressor(reader->cabd);
  MemFree(reader);
}
