#include "file_io.h"

#include <fmt/format.h>

#include <system_error>

#include "satchel_error.h"

std::string Quoted(const std::filesystem::path &path) {
  std::string out = "'";
  for (char c : path.u8string()) {
    uint8_t b = (uint8_t)c;
    if (b < 0x20 || b == 0x7F)
      out += fmt::format("\\x{:02X}", b);
    else
      out += c;
  }
  return out + "'";
}

namespace {
uint32_t ReadThroughSource(void *context, uint32_t offset, void *buffer, uint32_t n) {
  return static_cast<InputFile *>(context)->ReadAt(offset, buffer, n);
}

[[noreturn]] void NotRegular(const std::filesystem::path &path, const std::string &role,
                             FileKind kind) {
  if (kind == FileKind::kFolder)
    throw SatchelError(kExitIoError,
                       fmt::format("{} {} is a folder, not a file", role, Quoted(path)));
  throw SatchelError(kExitBadInput, fmt::format("{} {} is not a regular file (a FIFO, a socket or "
                                                "a device?); satchel reads only files",
                                                role, Quoted(path)));
}

// Links are followed at most this often before a chain counts as a loop (Linux's own limit).
constexpr int kMaxLinkHops = 40;
}  // namespace

FileStatus RequireRegularFile(const std::filesystem::path &path, const std::string &role) {
  FileStatus status;
  if (std::error_code ec = StatusOf(path, true, &status))
    throw SatchelError(kExitIoError,
                       fmt::format("{} {} cannot be read: {}", role, Quoted(path), ec.message()));
  if (status.kind == FileKind::kMissing)
    throw SatchelError(kExitIoError, fmt::format("{} {} does not exist", role, Quoted(path)));
  if (status.kind != FileKind::kRegular) NotRegular(path, role, status.kind);
  return status;
}

InputFile::InputFile(const std::filesystem::path &path, const std::string &role)
    : path_(path), role_(role) {
  RequireRegularFile(path, role);
  if (std::error_code ec = file_.OpenForReading(path))
    throw SatchelError(kExitIoError,
                       fmt::format("{} {} cannot be read: {}", role, Quoted(path), ec.message()));
  // Checked again on the open file: the name may have been replaced since the first look.
  if (std::error_code ec = file_.Status(&status_))
    throw SatchelError(kExitIoError,
                       fmt::format("{} {} cannot be read: {}", role, Quoted(path), ec.message()));
  if (status_.kind != FileKind::kRegular) NotRegular(path, role, status_.kind);
}

uint32_t InputFile::ReadAt(uint64_t offset, void *buffer, uint32_t n) {
  size_t got = 0;
  if (std::error_code ec = file_.ReadAt(offset, buffer, n, &got))
    throw SatchelError(kExitIoError,
                       fmt::format("{} {} cannot be read: {}", role_, Quoted(path_), ec.message()));
  return (uint32_t)got;
}

std::vector<uint8_t> InputFile::ReadExact(uint64_t offset, uint32_t n) {
  std::vector<uint8_t> bytes(n);
  if (ReadAt(offset, bytes.data(), n) != n)
    throw SatchelError(kExitIoError, fmt::format("{} {}: cannot read {} bytes at offset {}", role_,
                                                 Quoted(path_), n, offset));
  return bytes;
}

uint64_t InputFile::CurrentSize() {
  FileStatus now;
  if (std::error_code ec = file_.Status(&now))
    throw SatchelError(kExitIoError,
                       fmt::format("{} {} cannot be read: {}", role_, Quoted(path_), ec.message()));
  return now.size;
}

ByteSource InputFile::AsByteSource() { return ByteSource{this, ReadThroughSource}; }

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path &path, const std::string &role,
                                   uint64_t limit) {
  InputFile file(path, role);
  if (file.size() > limit)
    throw SatchelError(kExitBadInput, fmt::format("{} {} has {} bytes; at most {} fit", role,
                                                  Quoted(path), file.size(), limit));
  return file.ReadExact(0, (uint32_t)file.size());
}

std::string FirstLineOf(const std::filesystem::path &path, const std::string &role) {
  std::vector<uint8_t> bytes = ReadWholeFile(path, role, 64 * 1024);
  std::string text(bytes.begin(), bytes.end());
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

OutputFile::OutputFile(const std::filesystem::path &path) : given_(path), target_(path) {
  // Follow the links the name leads through, so that the file replaced is the one they point to
  // and the links themselves stay as they are.
  for (int hops = 0;; hops++) {
    if (std::error_code ec = StatusOf(target_, false, &existing_))
      Fail(fmt::format("its status cannot be read: {}", ec.message()));
    if (existing_.kind != FileKind::kLink) break;
    if (hops == kMaxLinkHops) Fail("it is a chain of symbolic links that does not end");
    std::filesystem::path next;
    if (std::error_code ec = LinkTarget(target_, &next))
      Fail(fmt::format("the symbolic link cannot be read: {}", ec.message()));
    target_ = next.is_absolute() ? next : target_.parent_path() / next;
  }
  if (existing_.kind == FileKind::kFolder)
    throw SatchelError(kExitBadInput,
                       fmt::format("the output {} is a folder; name the package file "
                                   "to write",
                                   Quoted(given_)));
  if (existing_.kind == FileKind::kOther)
    throw SatchelError(kExitBadInput,
                       fmt::format("the output {} is not a regular file (a device, a FIFO or a "
                                   "socket?); satchel writes packages only to files",
                                   Quoted(given_)));
}

OutputFile::~OutputFile() {
  if (created_) {
    ForgetOnInterrupt();
    file_.Close();
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

void OutputFile::Fail(const std::string &why) {
  throw SatchelError(kExitIoError, fmt::format("cannot write {}: {}", Quoted(given_), why));
}

void OutputFile::Open() {
  // The temporary file sits in the same folder, so the final move stays on one file system and
  // replaces the old file in one step. It is created new, never opened if it exists, so that a
  // link planted under its name cannot redirect the package.
  temporary_ = target_;
  temporary_ += fmt::format(".partial-{}", CurrentProcessId());
  // Armed before the file exists: an interruption right after it is created must find it
  // armed, or the temporary file would stay behind.
  RemoveOnInterrupt(temporary_);
  if (std::error_code ec = file_.CreateNew(temporary_)) {
    ForgetOnInterrupt();  // the name is not ours to remove
    if (ec == std::errc::no_such_file_or_directory) Fail("the folder does not exist");
    Fail(fmt::format("{} cannot be created: {}", Quoted(temporary_), ec.message()));
  }
  created_ = true;
}

void OutputFile::WriteAt(uint64_t offset, const void *data, size_t n) {
  if (std::error_code ec = file_.WriteAt(offset, data, n))
    Fail(fmt::format("writing failed: {}", ec.message()));
}

size_t OutputFile::ReadAt(uint64_t offset, void *buffer, size_t n) {
  size_t got = 0;
  if (std::error_code ec = file_.ReadAt(offset, buffer, n, &got))
    Fail(fmt::format("reading it back failed: {}", ec.message()));
  return got;
}

void OutputFile::Commit() {
  if (existing_.kind == FileKind::kRegular) {
    if (std::error_code ec = file_.SetMode(existing_.mode))
      Fail(fmt::format("its permissions cannot be kept: {}", ec.message()));
  }
  if (std::error_code ec = file_.Close()) Fail(fmt::format("writing failed: {}", ec.message()));
  if (std::error_code ec = MoveReplacing(temporary_, target_)) Fail(ec.message());
  // Armed until here: an interruption after the move finds no temporary file to remove.
  ForgetOnInterrupt();
  created_ = false;
}
