// Reading input files and writing the output so that a failed run never leaves a half-written file
// and an output never replaces an input, a device or a folder.
#ifndef SATCHEL_FILE_IO_H
#define SATCHEL_FILE_IO_H

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pe_image.h"
#include "platform.h"

// The first line of a small file (a password file), without its line end (\n or \r\n).
std::string FirstLineOf(const std::filesystem::path &path, const std::string &role);

// An input file read by offset. Only regular files are opened: a FIFO or a device is refused by
// its status before it is opened, so that satchel never waits on one. Failures throw SatchelError
// naming what the file is for, e.g. "the stub": kExitIoError when it cannot be read,
// kExitBadInput when it is no regular file.
class InputFile {
 public:
  InputFile(const std::filesystem::path &path, const std::string &role);
  uint64_t size() const { return status_.size; }
  const FileStatus &status() const { return status_; }
  // Reads up to n bytes at offset; returns the count read (short only at the end of the file).
  uint32_t ReadAt(uint64_t offset, void *buffer, uint32_t n);
  // Reads exactly n bytes at offset, or throws SatchelError (kExitIoError).
  std::vector<uint8_t> ReadExact(uint64_t offset, uint32_t n);
  // This file as the format library's byte source (for PeImageEnd).
  ByteSource AsByteSource();
  const std::filesystem::path &path() const { return path_; }
  // The size now, to find files that change while they are read.
  uint64_t CurrentSize();

 private:
  std::filesystem::path path_;
  std::string role_;
  NativeFile file_;
  FileStatus status_;
};

// Checks path before it is opened: throws SatchelError unless it names a regular file (following
// links). Returns its status.
FileStatus RequireRegularFile(const std::filesystem::path &path, const std::string &role);

// The whole of a file of at most limit bytes. A larger file throws SatchelError (kExitBadInput)
// with the message "<role> '<path>' has N bytes; at most <limit> fit".
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path &path, const std::string &role,
                                   uint64_t limit);

// The file a package is written to. The name given may be a symbolic link: the file it leads to
// is the one replaced, and the link stays. The bytes go first to a new temporary file beside
// that file, which Commit() moves over it in one step, with the old file's permissions. Until
// then, and when the run fails, the old file is untouched and the temporary file is removed.
class OutputFile {
 public:
  // Throws SatchelError (kExitBadInput) when path names a folder, a device or a FIFO, or a link
  // chain that does not end; kExitIoError when the temporary file cannot be created.
  explicit OutputFile(const std::filesystem::path &path);
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // The status of the file that will be replaced (kMissing when it does not exist yet).
  const FileStatus &existing() const { return existing_; }
  // The file that will be replaced: the name given with its links followed.
  const std::filesystem::path &target() const { return target_; }

  // Creates the temporary file; until then nothing is written.
  void Open();
  void WriteAt(uint64_t offset, const void *data, size_t n);
  // Reads back what was written: up to n bytes at offset; returns the count read.
  size_t ReadAt(uint64_t offset, void *buffer, size_t n);
  void Commit();

 private:
  [[noreturn]] void Fail(const std::string &why);
  std::filesystem::path given_, target_, temporary_;
  FileStatus existing_;
  NativeFile file_;
  bool created_ = false;
};

// "'<path>'" for messages, with control characters escaped so that a name cannot move the
// cursor or fake a line of output.
std::string Quoted(const std::filesystem::path &path);

#endif
