// The few operating-system calls satchel needs, so that the rest of the tool is portable C++.
// One implementation per platform: platform_posix.cpp, platform_win32.cpp.
#ifndef SATCHEL_PLATFORM_H
#define SATCHEL_PLATFORM_H

#include <stdint.h>
#include <time.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

// Full path of the running satchel executable; empty when the system does not say.
std::filesystem::path OwnExecutablePath();

// Identifier of this process, to give temporary files names no other satchel run uses.
unsigned long CurrentProcessId();

// Moves from over to, replacing to if it exists, in one step where the file system allows, so
// that readers of to see either the old file or the new one, never a part.
std::error_code MoveReplacing(const std::filesystem::path &from, const std::filesystem::path &to);

enum class FileKind { kMissing, kRegular, kFolder, kLink, kOther };

// What the system says about a path, without opening it.
struct FileStatus {
  FileKind kind = FileKind::kMissing;
  uint64_t size = 0;
  uint64_t device = 0, inode = 0;  // together they name one file, whatever path reaches it
  int64_t modified = 0;            // last-write time, seconds since 1970-01-01 UTC
  bool readOnly = false;           // the owner may not write it
  uint32_t mode = 0;               // permission bits, to give a replaced file the same ones
};

// Status of path; followLinks decides whether a symbolic link reports itself (kLink) or what it
// points to. A path that does not exist gives kMissing and no error.
std::error_code StatusOf(const std::filesystem::path &path, bool followLinks, FileStatus *status);

// The target a symbolic link holds, as written in the link.
std::error_code LinkTarget(const std::filesystem::path &link, std::filesystem::path *target);

// An open file, closed by the destructor. Reads and writes take an absolute position, so one
// file can be read or patched anywhere without a shared file pointer.
class NativeFile {
 public:
  NativeFile() = default;
  ~NativeFile();
  NativeFile(const NativeFile &) = delete;
  NativeFile &operator=(const NativeFile &) = delete;

  // Opens an existing file for reading without waiting: a FIFO or a device that slipped in
  // after the caller's check does not block. The caller checks Status() for a regular file.
  std::error_code OpenForReading(const std::filesystem::path &path);
  // Creates a new file for writing (and reading back); fails when anything of that name exists, a
  // symbolic link included, so a planted link cannot redirect the write.
  std::error_code CreateNew(const std::filesystem::path &path);

  std::error_code Status(FileStatus *status) const;
  // Reads up to n bytes at offset into buffer; *got is short only at the end of the file.
  std::error_code ReadAt(uint64_t offset, void *buffer, size_t n, size_t *got);
  // Writes all n bytes at offset.
  std::error_code WriteAt(uint64_t offset, const void *data, size_t n);
  // Sets the permission bits (a mode from FileStatus).
  std::error_code SetMode(uint32_t mode);
  // Flushes to the disk and closes; reports what the system reports about data not yet written.
  std::error_code Close();
  // Sets the last-write time (seconds since 1970-01-01 UTC); the last-access time is left alone.
  std::error_code SetModified(int64_t seconds);
  // Takes the write permission away (all of it) or gives the owner's back as the umask allows.
  std::error_code SetReadOnly(bool readOnly);
  bool open() const { return handle_ != kNone; }

 private:
  friend class OutputTree;
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
};

// A folder that files are extracted into. Every name below it is reached from the handle of the
// folder above it, one part at a time, and a symbolic link met on the way (planted before or
// during the run) is never followed: the write fails instead. Nothing is written outside it. A
// file is written under a temporary name beside its place and takes its name only when whole, so
// that a failed write (a full disk, a damaged block) leaves the file that was there as it was.
class OutputTree {
 public:
  OutputTree() = default;
  ~OutputTree();
  OutputTree(const OutputTree &) = delete;
  OutputTree &operator=(const OutputTree &) = delete;

  // Opens the folder root, creating it and its parents when missing. *wasEmpty tells whether it
  // held nothing before (a new folder is empty).
  std::error_code Open(const std::filesystem::path &root, bool *wasEmpty);
  // Creates parts[0 .. n-2] as folders below the root where missing and, in the last one, a new
  // temporary file (created exclusively, so that nothing planted under its name is written
  // through) for the file parts[n-1], into file. A protected file or a folder at the place is
  // refused first. *failedPart is the index of the part that failed. One file at a time.
  std::error_code CreateOutput(const std::vector<std::string> &parts, NativeFile *file,
                               size_t *failedPart);
  // Closes the file CreateOutput made, written whole, and gives it its name: whatever had the
  // name is replaced as itself (a link is replaced, never followed; a read-only file too). On
  // failure the temporary file is removed and the old file stays.
  std::error_code CommitOutput(NativeFile *file);
  // Closes and removes the file CreateOutput made; the file of its name stays as it was.
  void DiscardOutput(NativeFile *file);
  // A file (by device and inode) that CreateOutput must never replace: an input of the run. An
  // attempt gives std::errc::device_or_resource_busy.
  void Protect(uint64_t device, uint64_t inode) { protected_.push_back({device, inode}); }

 private:
  bool IsProtected(uint64_t device, uint64_t inode) const {
    for (const auto &file : protected_)
      if (file.first == device && file.second == inode) return true;
    return false;
  }
  // The temporary file's name, attempt n: a dot file of this process beside the file's place, so
  // that the rename stays within one folder.
  static std::string TemporaryName(unsigned attempt) {
    return ".satchel-" + std::to_string(CurrentProcessId()) +
           (attempt ? "-" + std::to_string(attempt) : "") + ".partial";
  }
  static constexpr unsigned kTemporaryAttempts = 100;
  std::vector<std::pair<uint64_t, uint64_t>> protected_;
  std::filesystem::path rootPath_;
  std::string pendingName_, temporaryName_;  // the file CreateOutput made, and its own name
#ifdef _WIN32
  std::error_code OpenFolderOf(const std::vector<std::string> &parts, bool create,
                               std::filesystem::path *folder, size_t *failedPart);
  std::filesystem::path pendingFolder_;
#else
  std::error_code OpenFolderOf(const std::vector<std::string> &parts, bool create, intptr_t *folder,
                               size_t *failedPart);
  intptr_t root_ = -1, pendingFolder_ = -1;
#endif
};

// Removes path if the process is interrupted (Ctrl-C, a terminal hang-up, a kill) before
// ForgetOnInterrupt; then the process ends as the interruption would have ended it. One path at a
// time: the temporary file of the package being written.
void RemoveOnInterrupt(const std::filesystem::path &path);
void ForgetOnInterrupt();

// How many processors this process may run on (its affinity, where the system has one); at
// least 1.
unsigned ProcessorCount();

// Runs work(0) .. work(count - 1) at once, each on a thread of its own, and returns when all have
// returned. work must not throw.
void RunOnThreads(unsigned count, const std::function<void(unsigned index)> &work);

// Whether standard error is a terminal, where progress can redraw one line.
bool StandardErrorIsTerminal();

// name with each UTF-16 unit upper-cased as Windows' file systems do when they compare names
// (one unit for one: no "SS" for "ß"; surrogates stay as they are). POSIX systems take the
// Unicode upper case of their C.UTF-8 locale, Windows its own file-system casing.
std::u16string FileSystemUpperCase(const std::u16string &name);

// A moment as the calendar of this machine's local time zone shows it (the TZ variable decides on
// POSIX systems). month 1..12, day 1..31.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
bool ToLocalTime(int64_t seconds, LocalTime *local);
// The reverse: the moment that local shows in this machine's time zone; false when it names no
// moment.
bool FromLocalTime(const LocalTime &local, int64_t *seconds);

// The C library's calendar form of a LocalTime and back, for the two platforms' conversions. The
// zone's rule for that date decides about daylight saving time (tm_isdst -1), as it did when the
// time was packed.
inline struct tm TmOf(const LocalTime &local) {
  struct tm tm = {};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;
  return tm;
}
inline LocalTime LocalTimeOf(const struct tm &tm) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

#endif
