#include <windows.h>

#include <io.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "platform.h"
#include "reparse_tag.h"

namespace {
wchar_t interruptPath[32768];
volatile LONG interruptArmed = 0;

BOOL WINAPI OnConsoleInterrupt(DWORD) {
  // Ctrl-C, Ctrl-Break, closing the console, log-off: the process ends after this returns.
  if (interruptArmed) DeleteFileW(interruptPath);
  // FALSE passes the event on to the next handler, in the end the default one, which ends the
  // process.
  return FALSE;
}

std::error_code LastError() { return std::error_code((int)GetLastError(), std::system_category()); }

HANDLE Handle(intptr_t handle) { return (HANDLE)handle; }

// FILETIME counts 100 ns steps from 1601; Unix seconds count from 1970.
constexpr int64_t kFileTimeOf1970 = 116444736000000000LL;

int64_t UnixSeconds(FILETIME ft) {
  // The halves form one 64-bit count. 116444736000000000 gives 0, and 10000000 steps more give 1;
  // from 1970 on, a started second is dropped.
  int64_t ticks = ((int64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
  return (ticks - kFileTimeOf1970) / 10000000;
}

void FillStatus(const BY_HANDLE_FILE_INFORMATION &info, FileStatus *status) {
  status->kind =
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kFolder : FileKind::kRegular;
  status->size = ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
  // The volume serial number and the file index stand in for the POSIX device and inode: two hard
  // links to one file give the same pair.
  status->device = info.dwVolumeSerialNumber;
  status->inode = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
  status->modified = UnixSeconds(info.ftLastWriteTime);
  status->readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  // Holds just the read-only attribute bit or 0, not POSIX permission bits.
  status->mode = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
}

// Whether the reparse point at path (its own attributes given) is a link: OneDrive's placeholders
// and synced folders, deduplicated and compressed files are reparse points too, and are the file
// or folder itself, so that a payload or an output folder below a OneDrive-backed Documents is
// taken as it is (format/reparse_tag.h). A tag that cannot be read is taken for a link.
bool IsLinkAt(const std::filesystem::path &path, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         IsLinkReparseTag(found.dwReserved0);
}

// Opens path for its attributes only: no sharing conflict with writers, and a folder opens too
// (FILE_FLAG_BACKUP_SEMANTICS).
HANDLE OpenForQuery(const std::filesystem::path &path, bool followLinks) {
  // With FILE_FLAG_OPEN_REPARSE_POINT the handle is for the link itself; without it Windows opens
  // what the link leads to.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}
}  // namespace

std::filesystem::path OwnExecutablePath() {
  // GetModuleFileNameW cuts the path to fit and says so only by filling the buffer; grow until
  // the path fits, up to the 32767 characters of an extended-length path.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), (DWORD)buffer.size());
    if (n == 0) return {};
    // A path that fits is counted without its null, while a cut one gives the full buffer size, so
    // only a smaller n proves a whole path. The buffer grows from 260 over 520 and 1040 up to
    // 33280 characters, where the search gives up.
    if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

// MOVEFILE_WRITE_THROUGH holds the return until the move is on the disk. As MOVEFILE_COPY_ALLOWED
// is not given, moving a file to another volume fails instead of becoming a copy.
std::error_code MoveReplacing(const std::filesystem::path &from, const std::filesystem::path &to) {
  // Without MOVEFILE_REPLACE_EXISTING Windows refuses to move onto an existing file.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {};
  return LastError();
}

std::error_code StatusOf(const std::filesystem::path &path, bool followLinks, FileStatus *status) {
  *status = FileStatus{};
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return std::error_code((int)error, std::system_category());
  }
  if (!followLinks && IsLinkAt(path, attributes)) {
    status->kind = FileKind::kLink;
    return {};
  }
  HANDLE h = OpenForQuery(path, followLinks);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  std::error_code ec;
  if (GetFileInformationByHandle(h, &info))
    FillStatus(info, status);
  else
    ec = LastError();
  // Devices (CON, NUL, COM1) and pipes answer the open but are no disk files.
  if (!ec && GetFileType(h) != FILE_TYPE_DISK) status->kind = FileKind::kOther;
  CloseHandle(h);
  return ec;
}

std::error_code LinkTarget(const std::filesystem::path &link, std::filesystem::path *target) {
  std::error_code ec;
  *target = std::filesystem::read_symlink(link, ec);
  return ec;
}

NativeFile::~NativeFile() {
  if (open()) CloseHandle(Handle(handle_));
}

std::error_code NativeFile::OpenForReading(const std::filesystem::path &path) {
  // FILE_SHARE_WRITE is left out: the open fails while someone has the file open for writing, and
  // no one can open it for writing until this handle is closed. Renaming and deleting stay
  // possible.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  handle_ = (intptr_t)h;
  return {};
}

std::error_code NativeFile::CreateNew(const std::filesystem::path &path) {
  // CREATE_NEW fails when the name exists. The share mode of 0 keeps others from opening the file
  // to read or write it until the handle is closed.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  handle_ = (intptr_t)h;
  return {};
}

std::error_code NativeFile::Status(FileStatus *status) const {
  *status = FileStatus{};
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(Handle(handle_), &info)) return LastError();
  FillStatus(info, status);
  if (GetFileType(Handle(handle_)) != FILE_TYPE_DISK) status->kind = FileKind::kOther;
  return {};
}

std::error_code NativeFile::ReadAt(uint64_t offset, void *buffer, size_t n, size_t *got) {
  *got = 0;
  while (*got < n) {
    // On a handle opened without FILE_FLAG_OVERLAPPED this only carries the offset, and the call
    // still waits for the data. The position is split in two: 0x100000005 gives Offset 5 and
    // OffsetHigh 1.
    OVERLAPPED at = {};
    uint64_t position = offset + *got;
    at.Offset = (DWORD)position;
    at.OffsetHigh = (DWORD)(position >> 32);
    // The length is a DWORD, which a size_t can exceed, so one call takes at most 1 GiB: 2.5 GiB
    // need at least three calls.
    DWORD want = (DWORD)((n - *got) > 0x40000000 ? 0x40000000 : n - *got), read = 0;
    if (!ReadFile(Handle(handle_), static_cast<char *>(buffer) + *got, want, &read, &at)) {
      // With an explicit offset, a read that starts at the end of the file fails with this code
      // instead of giving 0 bytes. It is a normal end, and *got tells how much came.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return LastError();
    }
    if (read == 0) break;
    *got += read;
  }
  return {};
}

std::error_code NativeFile::WriteAt(uint64_t offset, const void *data, size_t n) {
  size_t done = 0;
  // Splits offset and length as ReadAt does, but there is no early end: it goes on until n bytes
  // are written or a call fails.
  while (done < n) {
    OVERLAPPED at = {};
    uint64_t position = offset + done;
    at.Offset = (DWORD)position;
    at.OffsetHigh = (DWORD)(position >> 32);
    DWORD want = (DWORD)((n - done) > 0x40000000 ? 0x40000000 : n - done), written = 0;
    if (!WriteFile(Handle(handle_), static_cast<const char *>(data) + done, want, &written, &at))
      return LastError();
    done += written;
  }
  return {};
}

std::error_code NativeFile::SetMode(uint32_t mode) {
  // Windows keeps only the read-only attribute; a package being written stays writable until
  // it is closed, so the attribute is left as it is.
  (void)mode;
  return {};
}

std::error_code NativeFile::Close() {
  if (!open()) return {};
  HANDLE h = Handle(handle_);
  // Cleared first, so that the destructor does not close the same handle again when CloseHandle
  // fails.
  handle_ = kNone;
  if (!CloseHandle(h)) return LastError();
  return {};
}

// The reverse of UnixSeconds: 0 becomes the tick count of 1970, 1 becomes 10000000 more. It needs
// a handle from CreateNew or CreateOutput, because GENERIC_READ does not include the right to
// write attributes.
std::error_code NativeFile::SetModified(int64_t seconds) {
  int64_t ticks = seconds * 10000000 + kFileTimeOf1970;
  FILETIME ft = {(DWORD)ticks, (DWORD)(ticks >> 32)};
  if (!SetFileTime(Handle(handle_), nullptr, nullptr, &ft)) return LastError();
  return {};
}

std::error_code NativeFile::SetReadOnly(bool readOnly) {
  FILE_BASIC_INFO info;
  // The structure holds the times along with the attributes, and setting it writes them together.
  // Reading it first and changing one bit keeps the rest, a time given by SetModified included.
  if (!GetFileInformationByHandleEx(Handle(handle_), FileBasicInfo, &info, sizeof info))
    return LastError();
  info.FileAttributes = readOnly ? info.FileAttributes | FILE_ATTRIBUTE_READONLY
                                 : info.FileAttributes & ~(DWORD)FILE_ATTRIBUTE_READONLY;
  if (!SetFileInformationByHandle(Handle(handle_), FileBasicInfo, &info, sizeof info))
    return LastError();
  return {};
}

// Open stores a path and no handle, so there is nothing to close.
OutputTree::~OutputTree() {}

std::error_code OutputTree::Open(const std::filesystem::path &root, bool *wasEmpty) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) return ec;
  // Made absolute, so that a later change of the current folder does not move the tree.
  rootPath_ = std::filesystem::absolute(root, ec);
  if (ec) return ec;
  *wasEmpty = std::filesystem::is_empty(rootPath_, ec);
  return ec;
}

// Windows has no handle-relative open in its documented API; each part is checked for a link (a
// symbolic link or a junction) just before it is used, and the file is opened without following
// one.
std::error_code OutputTree::OpenFolderOf(const std::vector<std::string> &parts, bool create,
                                         std::filesystem::path *folder, size_t *failedPart) {
  std::filesystem::path at = rootPath_;
  for (size_t i = 0; i + 1 < parts.size(); i++) {
    *failedPart = i;
    at /= std::filesystem::u8path(parts[i]);
    if (create && !CreateDirectoryW(at.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return LastError();
    DWORD attributes = GetFileAttributesW(at.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if (IsLinkAt(at, attributes))
      return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return std::make_error_code(std::errc::not_a_directory);
  }
  *failedPart = parts.size() - 1;
  *folder = at;
  return {};
}

std::error_code OutputTree::CreateOutput(const std::vector<std::string> &parts, NativeFile *file,
                                         size_t *failedPart) {
  std::filesystem::path folder;
  if (std::error_code ec = OpenFolderOf(parts, true, &folder, failedPart)) return ec;
  FileStatus existing;
  if (!StatusOf(folder / std::filesystem::u8path(parts.back()), false, &existing)) {
    if (existing.kind == FileKind::kRegular && IsProtected(existing.device, existing.inode))
      return std::make_error_code(std::errc::device_or_resource_busy);
    if (existing.kind == FileKind::kFolder) return std::make_error_code(std::errc::is_a_directory);
  }
  for (unsigned attempt = 0; attempt < kTemporaryAttempts; attempt++) {
    temporaryName_ = TemporaryName(attempt);
    std::filesystem::path temporary = folder / temporaryName_;
    RemoveOnInterrupt(temporary);
    // Delete sharing only for the interrupt handler's DeleteFile; the rename goes through this
    // handle, whatever someone did to the name meanwhile.
    HANDLE h = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      file->handle_ = (intptr_t)h;
      pendingFolder_ = folder;
      pendingName_ = parts.back();
      return {};
    }
    std::error_code ec = LastError();
    ForgetOnInterrupt();  // the name is not ours to remove
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return ec;
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code OutputTree::CommitOutput(NativeFile *file) {
  const std::wstring target = (pendingFolder_ / std::filesystem::u8path(pendingName_)).native();
  // Windows refuses to rename over a read-only file: the old file's attribute goes first, and
  // comes back if the rename fails.
  FileStatus existing;
  DWORD attributes = GetFileAttributesW(target.c_str());
  bool cleared = !StatusOf(target, false, &existing) && existing.kind == FileKind::kRegular &&
                 existing.readOnly &&
                 SetFileAttributesW(target.c_str(), attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY);
  // Renamed through the handle, never by name: whatever has the name, a link included, is
  // replaced as itself.
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  FILE_RENAME_INFO *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->FileNameLength = (DWORD)(target.size() * sizeof(wchar_t));
  memcpy(info->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
  if (!SetFileInformationByHandle(Handle(file->handle_), FileRenameInfo, info,
                                  (DWORD)buffer.size())) {
    std::error_code ec = LastError();
    if (cleared) SetFileAttributesW(target.c_str(), attributes);
    DiscardOutput(file);
    return ec;
  }
  ForgetOnInterrupt();
  pendingFolder_.clear();
  return file->Close();
}

void OutputTree::DiscardOutput(NativeFile *file) {
  if (pendingFolder_.empty()) return;
  // Deleted through its handle; a read-only file is made writable first, as Windows wants.
  file->SetReadOnly(false);
  FILE_DISPOSITION_INFO gone = {TRUE};
  SetFileInformationByHandle(Handle(file->handle_), FileDispositionInfo, &gone, sizeof gone);
  file->Close();
  ForgetOnInterrupt();
  pendingFolder_.clear();
}

void RemoveOnInterrupt(const std::filesystem::path &path) {
  const std::wstring &name = path.native();
  // Counted in characters, not bytes, with room for the null: 32767 still fit. A longer path is
  // not taken, and the one armed before stays.
  if (name.size() >= sizeof interruptPath / sizeof interruptPath[0]) return;
  // A handler that starts during the copy finds the flag down and leaves the buffer alone.
  interruptArmed = 0;
  memcpy(interruptPath, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  interruptArmed = 1;
  SetConsoleCtrlHandler(OnConsoleInterrupt, TRUE);
}

// The handler stays registered and then only returns FALSE.
void ForgetOnInterrupt() { interruptArmed = 0; }

unsigned ProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  unsigned n = 0;
  // Each step clears the lowest set bit, so the mask 1011 goes to 1010, 1000 and 0 and counts 3.
  // The call demands the system mask as well, which is not used.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process; process &= process - 1) n++;
  return n > 0 ? n : 1;
}

namespace {
// Passed to a thread by address, with a pointer to the caller's function, so both must live until
// the thread has ended.
struct ThreadStart {
  const std::function<void(unsigned)> *work;
  unsigned index;
};

DWORD WINAPI ThreadMain(void *parameter) {
  const ThreadStart *start = static_cast<const ThreadStart *>(parameter);
  (*start->work)(start->index);
  return 0;
}
}  // namespace

void RunOnThreads(unsigned count, const std::function<void(unsigned index)> &work) {
  // CreateThread rather than std::thread: the win32 thread model of MinGW's GCC 12 has none.
  std::vector<ThreadStart> starts(count);
  std::vector<HANDLE> threads;
  for (unsigned i = 1; i < count; i++) {
    // starts has its full size before the first thread begins; growing it here could move entries
    // that running threads still read.
    starts[i] = ThreadStart{&work, i};
    HANDLE h = CreateThread(nullptr, 0, ThreadMain, &starts[i], 0, nullptr);
    if (h)
      threads.push_back(h);
    else
      work(i);  // no thread to be had: do its share here
  }
  if (count > 0) work(0);
  // No return before every thread has ended, since they use starts and work from this call.
  for (HANDLE h : threads) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::u16string FileSystemUpperCase(const std::u16string &name) {
  // LCMapString upper-cases by the file-system rules unless asked for linguistic casing.
  std::u16string out = name;
  if (!out.empty())
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, (const wchar_t *)name.data(), (int)name.size(),
                 (wchar_t *)&out[0], (int)out.size());
  return out;
}

bool FromLocalTime(const LocalTime &local, int64_t *seconds) {
  struct tm tm = TmOf(local);
  __time64_t t = _mktime64(&tm);
  // _mktime64 gives -1 for a date it cannot express, those before 1970 among them, so such local
  // times are refused.
  if (t == -1) return false;
  *seconds = (int64_t)t;
  return true;
}

bool ToLocalTime(int64_t seconds, LocalTime *local) {
  __time64_t t = (__time64_t)seconds;
  struct tm tm;
  // The result comes first here, the reverse of localtime_r, and any value but 0 is a failure that
  // leaves *local untouched.
  if (_localtime64_s(&tm, &t) != 0) return false;
  *local = LocalTimeOf(tm);
  return true;
}
