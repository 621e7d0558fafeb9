#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform.h"

namespace {
// The handler may only call async-signal-safe functions, so the path waits in a plain buffer.
char interruptPath[4096];
volatile sig_atomic_t interruptArmed = 0;
const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the armed file, then restores the default action and raises the signal again, so that
// the process ends by the signal itself and its parent sees that in the wait status. The raised
// signal is blocked while the handler runs and takes effect as it returns.
void OnInterrupt(int signal) {
  if (interruptArmed) unlink(interruptPath);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISLNK(mode)) return FileKind::kLink;
  return FileKind::kOther;
}

void FillStatus(const struct stat &st, FileStatus *status) {
  status->kind = KindOf(st.st_mode);
  status->size = (uint64_t)st.st_size;
  status->device = (uint64_t)st.st_dev;
  status->inode = (uint64_t)st.st_ino;
  status->modified = (int64_t)st.st_mtime;
  // Only the owner's write bit counts: 0444 is read-only, 0644 is not, whoever the calling user
  // is.
  status->readOnly = (st.st_mode & S_IWUSR) == 0;
  // The mask drops the file type, which kind already holds, and keeps the permission, set-id and
  // sticky bits: 0100644 becomes 0644.
  status->mode = (uint32_t)(st.st_mode & 07777);
}

int Fd(intptr_t handle) { return (int)handle; }
}  // namespace

std::filesystem::path OwnExecutablePath() {
  // Linux names the executable of every process through /proc; a link that cannot be read (no
  // /proc mounted) leaves the caller to ask for an explicit path.
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink neither adds a null nor reports a cut path, so a full buffer is taken as one that may
  // be cut; 4095 bytes is the longest result accepted.
  if (n <= 0 || (size_t)n >= buffer.size()) return {};
  return std::filesystem::path(std::string(buffer.data(), (size_t)n));
}

unsigned long CurrentProcessId() { return (unsigned long)getpid(); }

std::error_code MoveReplacing(const std::filesystem::path &from, const std::filesystem::path &to) {
  // rename() replaces the target atomically within one file system.
  if (rename(from.c_str(), to.c_str()) == 0) return {};
  return LastError();
}

std::error_code StatusOf(const std::filesystem::path &path, bool followLinks, FileStatus *status) {
  *status = FileStatus{};
  struct stat st;
  int rc = followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  // A missing path is no error: the caller gets success and the default status set above. Other
  // failures, such as ENOTDIR, are returned.
  if (rc != 0) return errno == ENOENT ? std::error_code() : LastError();
  FillStatus(st, status);
  return {};
}

std::error_code LinkTarget(const std::filesystem::path &link, std::filesystem::path *target) {
  std::vector<char> buffer(4096);
  ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
  if (n < 0) return LastError();
  if ((size_t)n >= buffer.size()) return std::make_error_code(std::errc::filename_too_long);
  *target = std::filesystem::path(std::string(buffer.data(), (size_t)n));
  return {};
}

NativeFile::~NativeFile() {
  if (open()) close(Fd(handle_));
}

std::error_code NativeFile::OpenForReading(const std::filesystem::path &path) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one. It changes nothing
  // for regular files, which are all satchel reads.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return LastError();
  handle_ = fd;
  return {};
}

std::error_code NativeFile::CreateNew(const std::filesystem::path &path) {
  // O_EXCL makes an existing name, even a dangling link, fail with EEXIST, so a file already there
  // is not overwritten. The umask narrows 0666.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return LastError();
  handle_ = fd;
  return {};
}

std::error_code NativeFile::Status(FileStatus *status) const {
  struct stat st;
  if (fstat(Fd(handle_), &st) != 0) return LastError();
  FillStatus(st, status);
  return {};
}

std::error_code NativeFile::ReadAt(uint64_t offset, void *buffer, size_t n, size_t *got) {
  *got = 0;
  // pread may give fewer bytes than asked, so the loop goes on until n bytes are in or the file
  // ends. The end is success with a smaller *got: 100 bytes asked at offset 50 of a 120-byte file
  // give 70.
  while (*got < n) {
    ssize_t r =
        pread(Fd(handle_), static_cast<char *>(buffer) + *got, n - *got, (off_t)(offset + *got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return LastError();
    if (r == 0) break;
    *got += (size_t)r;
  }
  return {};
}

std::error_code NativeFile::WriteAt(uint64_t offset, const void *data, size_t n) {
  size_t done = 0;
  // A short write is carried on from done. After an error, part of the range may already be in the
  // file.
  while (done < n) {
    ssize_t w = pwrite(Fd(handle_), static_cast<const char *>(data) + done, n - done,
                       (off_t)(offset + done));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return LastError();
    done += (size_t)w;
  }
  return {};
}

std::error_code NativeFile::SetMode(uint32_t mode) {
  if (fchmod(Fd(handle_), (mode_t)mode) != 0) return LastError();
  return {};
}

std::error_code NativeFile::Close() {
  if (!open()) return {};
  int fd = Fd(handle_);
  // Marked closed before the call, so that the destructor does not close the same number again
  // when close fails; by then it may belong to another file.
  handle_ = kNone;
  // Network file systems may report a failed write only here.
  if (close(fd) != 0) return LastError();
  return {};
}

std::error_code NativeFile::SetModified(int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = (time_t)seconds;
  times[1].tv_nsec = 0;
  if (futimens(Fd(handle_), times) != 0) return LastError();
  return {};
}

std::error_code NativeFile::SetReadOnly(bool readOnly) {
  struct stat st;
  if (fstat(Fd(handle_), &st) != 0) return LastError();
  mode_t mode = st.st_mode & 07777;
  if (readOnly) {
    mode &= ~(mode_t)0222;
  } else {
    // umask() tells the old mask only while setting a new one, so it is set to 0 and put back at
    // once. Only the owner's bit is added, if the mask allows it: 0444 under mask 022 becomes
    // 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode |= 0200 & ~mask;
  }
  if (fchmod(Fd(handle_), mode) != 0) return LastError();
  return {};
}

OutputTree::~OutputTree() {
  if (pendingFolder_ >= 0) unlinkat(Fd(pendingFolder_), temporaryName_.c_str(), 0);
  if (pendingFolder_ >= 0 && pendingFolder_ != root_) close(Fd(pendingFolder_));
  if (root_ >= 0) close(Fd(root_));
}

std::error_code OutputTree::Open(const std::filesystem::path &root, bool *wasEmpty) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) return ec;
  rootPath_ = std::filesystem::absolute(root, ec);
  if (ec) return ec;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  root_ = fd;
  int probe = dup(fd);
  if (probe < 0) return LastError();
  DIR *dir = fdopendir(probe);
  if (!dir) {
    close(probe);
    return LastError();
  }
  *wasEmpty = true;
  while (struct dirent *entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) *wasEmpty = false;
  closedir(dir);
  return {};
}

// The folder that holds parts.back(), reached from the root part by part; folders are made
// where missing when create is set. A link met on the way gives ELOOP.
std::error_code OutputTree::OpenFolderOf(const std::vector<std::string> &parts, bool create,
                                         intptr_t *folderOut, size_t *failedPart) {
  // For {"a", "b", "c"}, a is opened from the root and b from a, and *failedPart ends as 2, the
  // index of the file's own name. The caller must close the folder it gets unless it is the root's
  // descriptor. parts must not be empty.
  int folder = Fd(root_);
  for (size_t i = 0; i + 1 < parts.size(); i++) {
    *failedPart = i;
    const char *name = parts[i].c_str();
    std::error_code ec;
    // EEXIST passes whatever holds the name; the openat below finds out whether it is a folder.
    if (create && mkdirat(folder, name, 0777) != 0 && errno != EEXIST) ec = LastError();
    // O_NOFOLLOW: a link in place of the folder is refused, not followed.
    int next = ec ? -1 : openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Linux reports a link opened with these flags as ENOTDIR, so the name is looked at once more
    // to tell a link from a plain file.
    if (next < 0 && !ec) {
      ec = LastError();
      struct stat st;
      if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    if (folder != Fd(root_)) close(folder);
    if (ec) return ec;
    folder = next;
  }
  *failedPart = parts.size() - 1;
  *folderOut = folder;
  return {};
}

std::error_code OutputTree::CreateOutput(const std::vector<std::string> &parts, NativeFile *file,
                                         size_t *failedPart) {
  intptr_t handle = -1;
  if (std::error_code ec = OpenFolderOf(parts, true, &handle, failedPart)) return ec;
  int folder = Fd(handle);
  std::error_code ec;
  struct stat st;
  if (fstatat(folder, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (IsProtected((uint64_t)st.st_dev, (uint64_t)st.st_ino))
      ec = std::make_error_code(std::errc::device_or_resource_busy);
    else if (S_ISDIR(st.st_mode))
      ec = std::make_error_code(std::errc::is_a_directory);
  }
  std::filesystem::path temporary = rootPath_;
  for (size_t i = 0; i + 1 < parts.size(); i++) temporary /= parts[i];
  int fd = -1;
  for (unsigned attempt = 0; !ec && fd < 0 && attempt < kTemporaryAttempts; attempt++) {
    temporaryName_ = TemporaryName(attempt);
    // Armed before the file exists, as for a package being written.
    RemoveOnInterrupt(temporary / temporaryName_);
    fd = openat(folder, temporaryName_.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      ForgetOnInterrupt();  // the name is not ours to remove
      if (errno != EEXIST) ec = LastError();
    }
  }
  if (!ec && fd < 0) ec = std::make_error_code(std::errc::file_exists);
  if (ec) {
    if (folder != Fd(root_)) close(folder);
    return ec;
  }
  file->handle_ = fd;
  pendingFolder_ = folder;
  pendingName_ = parts.back();
  return {};
}

std::error_code OutputTree::CommitOutput(NativeFile *file) {
  int folder = Fd(pendingFolder_);
  // rename() replaces whatever has the name in one step, a symbolic link as itself.
  std::error_code ec = file->Close();
  if (!ec && renameat(folder, temporaryName_.c_str(), folder, pendingName_.c_str()) != 0)
    ec = LastError();
  if (ec) unlinkat(folder, temporaryName_.c_str(), 0);
  ForgetOnInterrupt();
  if (folder != Fd(root_)) close(folder);
  pendingFolder_ = -1;
  return ec;
}

void OutputTree::DiscardOutput(NativeFile *file) {
  if (pendingFolder_ < 0) return;
  int folder = Fd(pendingFolder_);
  file->Close();
  unlinkat(folder, temporaryName_.c_str(), 0);
  ForgetOnInterrupt();
  if (folder != Fd(root_)) close(folder);
  pendingFolder_ = -1;
}

void RemoveOnInterrupt(const std::filesystem::path &path) {
  const std::string &name = path.native();
  if (name.size() >= sizeof interruptPath) return;
  // Lowered while the buffer changes: the handler must not unlink a mix of the old and the new
  // path. Only one path is held, so a later call replaces the earlier one.
  interruptArmed = 0;
  memcpy(interruptPath, name.c_str(), name.size() + 1);
  interruptArmed = 1;
  for (int signal : kInterrupts) {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

// The handlers stay installed and, with the flag down, only pass the signal on to its default
// action.
void ForgetOnInterrupt() { interruptArmed = 0; }

unsigned ProcessorCount() {
  // The affinity mask, not the machine's processor count: under taskset or a container's CPU
  // set, more threads than allowed processors only take turns.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return (unsigned)CPU_COUNT(&set);
  // sched_getaffinity fails when the kernel's mask is larger than cpu_set_t; the online processors
  // are counted then, or 1 is assumed.
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? (unsigned)n : 1;
}

// Runs work once for each index below count and returns when all calls are done; a count of 0 does
// nothing. The calls overlap, so state they share needs guarding, and an exception leaving work in
// a started thread ends the process.
void RunOnThreads(unsigned count, const std::function<void(unsigned index)> &work) {
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < count; i++) threads.emplace_back(work, i);
  if (count > 0) work(0);  // the calling thread takes a share too
  for (std::thread &thread : threads) thread.join();
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::u16string FileSystemUpperCase(const std::u16string &name) {
  // The C.UTF-8 locale's case mapping, whatever locale satchel runs in; without one (a system
  // that has not made it) the C locale's, ASCII alone.
  static const locale_t utf8 = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    return made ? made : newlocale(LC_CTYPE_MASK, "C", (locale_t)0);
  }();
  std::u16string out = name;
  for (char16_t &unit : out)
    if (unit < 0xD800 || unit > 0xDFFF) {
      wint_t upper = towupper_l(unit, utf8);
      if (upper <= 0xFFFF && (upper < 0xD800 || upper > 0xDFFF)) unit = (char16_t)upper;
    }
  return out;
}

bool FromLocalTime(const LocalTime &local, int64_t *seconds) {
  struct tm tm = TmOf(local);
  time_t t = mktime(&tm);
  // -1 is mktime's failure value but also a real time, one second before 1970 UTC, which local
  // clocks show in 1969 or 1970 depending on the zone.
  if (t == (time_t)-1 && !(local.year == 1969 || local.year == 1970)) return false;
  *seconds = (int64_t)t;
  return true;
}

bool ToLocalTime(int64_t seconds, LocalTime *local) {
  time_t t = (time_t)seconds;
  struct tm tm;
  if (!localtime_r(&t, &tm)) return false;
  *local = LocalTimeOf(tm);
  return true;
}
