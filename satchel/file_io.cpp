/*
 * Reads input files by offset and replaces output files in one final move. An InputFile measures
 * its size once at opening, and its reads all go through ReadAt, which cuts a request down to that
 * size. ReadExact turns a short count into an error, and ReadWholeFile builds on it after checking
 * a limit. Failures are thrown as SatchelError naming the role and path, with kExitBadInput kept
 * for a file over its limit.
 */
#include "file_io.h"

#include <fmt/format.h>

#include <system_error>

#include "platform.h"
#include "satchel_error.h"

std::string Quoted(const std::filesystem::path &path) { return "'" + path.string() + "'"; }

namespace {
// Runs after an attempt to use the path has failed and only picks the message. The error_code
// overloads keep a filesystem exception from taking the place of the SatchelError.
[[noreturn]] void ThrowUnreadable(const std::filesystem::path &path, const std::string &role) {
  std::error_code ec;
  bool exists = std::filesystem::exists(path, ec);
  if (!exists)
    throw SatchelError(kExitIoError, fmt::format("{} {} does not exist", role, Quoted(path)));
  if (std::filesystem::is_directory(path, ec))
    throw SatchelError(kExitIoError, fmt::format("{} {} is a folder, not a file", role, Quoted(path)));
  throw SatchelError(kExitIoError, fmt::format("{} {} cannot be read", role, Quoted(path)));
}

uint32_t ReadThroughSource(void *context, uint32_t offset, void *buffer, uint32_t n) {
  return static_cast<InputFile *>(context)->ReadAt(offset, buffer, n);
}
}  // namespace

InputFile::InputFile(const std::filesystem::path &path, const std::string &role)
    : path_(path), role_(role) {
  std::error_code ec;
  // Tested before opening because some systems let a folder be opened as a stream, and the failure
  // would then show up only at a later read.
  if (std::filesystem::is_directory(path, ec)) ThrowUnreadable(path, role);
  stream_.open(path, std::ios::binary);
  if (!stream_) ThrowUnreadable(path, role);
  stream_.seekg(0, std::ios::end);
  std::streamoff end = stream_.tellg();
  // tellg gives -1 when the stream has no position to report, which would turn into a huge
  // unsigned size.
  if (end < 0) ThrowUnreadable(path, role);
  size_ = (uint64_t)end;
}

uint32_t InputFile::ReadAt(uint64_t offset, void *buffer, uint32_t n) {
  if (offset >= size_) return 0;
  // Written as a subtraction because offset + n could overflow; the check above keeps it from
  // going below zero. With size 10, offset 8 and n 4, n becomes 2.
  if (n > size_ - offset) n = (uint32_t)(size_ - offset);
  // A failed read leaves the stream's error bits set, and seekg does nothing while they are.
  // Clearing them keeps one bad read from spoiling the later ones.
  stream_.clear();
  stream_.seekg((std::streamoff)offset);
  stream_.read(static_cast<char *>(buffer), n);
  return (uint32_t)stream_.gcount();
}

std::vector<uint8_t> InputFile::ReadExact(uint64_t offset, uint32_t n) {
  std::vector<uint8_t> bytes(n);
  if (ReadAt(offset, bytes.data(), n) != n)
    throw SatchelError(kExitIoError, fmt::format("{} {}: cannot read {} bytes at offset {}", role_,
                                                 Quoted(path_), n, offset));
  return bytes;
}

// The source holds a plain pointer to this object, so the InputFile must outlive it and stay where
// it is.
ByteSource InputFile::AsByteSource() { return ByteSource{this, ReadThroughSource}; }

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path &path, const std::string &role,
                                   uint64_t limit) {
  InputFile file(path, role);
  if (file.size() > limit)
    throw SatchelError(kExitBadInput, fmt::format("{} {} has {} bytes; at most {} fit", role,
                                                  Quoted(path), file.size(), limit));
  // The cast keeps the whole size only for a limit below 4 GiB, which callers must observe.
  return file.ReadExact(0, (uint32_t)file.size());
}

void ReplaceFileWith(const std::filesystem::path &path,
                     const std::function<void(std::ostream &)> &write) {
  // The temporary file sits in the same folder, so the final move stays on one file system and
  // replaces the old file in one step.
  std::filesystem::path temporary = path;
  // The process id keeps two runs with the same target from writing into one temporary file.
  temporary += fmt::format(".partial-{}", CurrentProcessId());
  auto fail = [&](const std::string &why) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw SatchelError(kExitIoError, fmt::format("cannot write {}: {}", Quoted(path), why));
  };
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) fail("the folder cannot be written to, or does not exist");
    try {
      write(out);
    } catch (...) {
      // Closed before the removal, since Windows does not delete a file that is still open this
      // way. The exception then goes on unchanged, so the caller sees what write() reported.
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw;
    }
    // Buffered bytes may reach the disk only now, so a full disk can first show here or at the
    // close below. Both are checked before the old file is touched.
    out.flush();
    if (!out) fail("writing failed (is the disk full?)");
    out.close();
    if (!out) fail("closing failed (is the disk full?)");
  }
  // Must stay after the block: the stream has to be closed and its content complete before the
  // move.
  if (std::error_code ec = MoveReplacing(temporary, path)) fail(ec.message());
}
