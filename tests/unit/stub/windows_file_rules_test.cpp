// Rules of Windows' file system that Wine does not keep, made to hold in this test program: its
// import slots for a few kernel32 functions are pointed at stand-ins that refuse what Windows
// refuses, and the expansion then runs over real cabinets in scratch folders.
//  - CreateFile with CREATE_ALWAYS (or TRUNCATE_EXISTING) on an existing hidden or system file
//    fails with access denied unless the same bits are asked for;
//  - MoveFileEx cannot replace a read-only file;
//  - GetDiskFreeSpace reports at most 2 GB, and only the Ex form tells more;
//  - OneDrive's folders and files, deduplicated and compressed ones are reparse points whose tags
//    (which Wine never reports) name no link;
//  - with the ANSI code page UTF-8 (65001), WideCharToMultiByte takes no flags but
//    WC_ERR_INVALID_CHARS and no default-character pointers.
// And a moment that Wine cannot be made to show on time: another program that can write to the
// target folder puts a hard link at the temporary name just before the stub opens it.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "base/primitives.h"
#include "startup/startup.h"
#include "base/run_state.h"
#include "extract/extract.h"
#include "import_hooks.h"
#include "reparse_tag_cases.h"
#include "package_format.h"
#include "stub_test_support.h"

namespace {
constexpr DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr ULONGLONG kDriveFree = 5ull << 30;  // what the Ex form reports: more than 4 GiB
ULONGLONG driveFree;

// The system's own functions, for the stand-ins to call.
decltype(&CreateFileA) realCreateFile;
decltype(&MoveFileExA) realMoveFileEx;

struct Calls {
  // existing hidden, system or read-only files opened with write access
  std::vector<std::string> openedForWriting;
} calls;

HANDLE WINAPI WindowsCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                DWORD creation, DWORD flags, HANDLE templateFile) {
  DWORD attributes = GetFileAttributesA(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (access & GENERIC_WRITE && creation != CREATE_NEW &&
        (attributes & (kHiddenSystem | FILE_ATTRIBUTE_READONLY)))
      calls.openedForWriting.push_back(name);
    if ((creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) &&
        (attributes & kHiddenSystem & ~flags)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  return realCreateFile(name, access, share, sa, creation, flags, templateFile);
}

BOOL WINAPI WindowsMoveFileEx(LPCSTR from, LPCSTR to, DWORD flags) {
  DWORD attributes = GetFileAttributesA(to);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return realMoveFileEx(from, to, flags);
}

BOOL WINAPI WindowsDiskFreeSpace(LPCSTR, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                 LPDWORD freeClusters, LPDWORD totalClusters) {
  *sectorsPerCluster = 8;
  *bytesPerSector = 512;
  *freeClusters = *totalClusters = 0x7FFFFFFF / 4096;  // the 2 GB the old query stops at
  return TRUE;
}

BOOL WINAPI WindowsDiskFreeSpaceEx(LPCSTR, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                   PULARGE_INTEGER free) {
  if (available) available->QuadPart = driveFree;
  if (total) total->QuadPart = kDriveFree;
  if (free) free->QuadPart = driveFree;
  return TRUE;
}

// While alive, this program's calls meet Windows' rules.
class WindowsRules : ImportHooks {
 public:
  WindowsRules() {
    calls = Calls();
    driveFree = kDriveFree;
    realCreateFile = (decltype(realCreateFile))Hook("CreateFileA", (void *)WindowsCreateFile);
    realMoveFileEx = (decltype(realMoveFileEx))Hook("MoveFileExA", (void *)WindowsMoveFileEx);
    Hook("GetDiskFreeSpaceA", (void *)WindowsDiskFreeSpace);
    Hook("GetDiskFreeSpaceExA", (void *)WindowsDiskFreeSpaceEx);
  }
};

void Put16(std::string &s, uint32_t v) { s += (char)(v & 0xFF), s += (char)(v >> 8 & 0xFF); }
void Put32(std::string &s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

struct StoredFile {
  const char *name;
  std::string data;
  uint16_t attributes;
  uint32_t claimedSize;  // cbFile; 0 for the data's own size
};

// An uncompressed cabinet of one folder and one data block (no checksum: 0 is not checked).
std::string Cabinet(const std::vector<StoredFile> &files) {
  std::string table, data;
  for (const StoredFile &f : files) {
    Put32(table, f.claimedSize ? f.claimedSize : (uint32_t)f.data.size());
    Put32(table, (uint32_t)data.size());
    Put16(table, 0);
    Put16(table, (2001 - 1980) << 9 | 2 << 5 | 3);  // 3 February 2001
    Put16(table, 4 << 11);
    Put16(table, f.attributes);
    table += f.name;
    table += '\0';
    data += f.data;
  }
  const uint32_t filesAt = 36 + 8, dataAt = filesAt + (uint32_t)table.size();
  std::string cab = "MSCF";
  Put32(cab, 0);
  Put32(cab, dataAt + 8 + (uint32_t)data.size());
  Put32(cab, 0);
  Put32(cab, filesAt);
  Put32(cab, 0);
  cab += (char)3, cab += (char)1;
  Put16(cab, 1), Put16(cab, (uint32_t)files.size()), Put16(cab, 0), Put16(cab, 0x1234);
  Put16(cab, 0);
  Put32(cab, dataAt), Put16(cab, 1), Put16(cab, 0);  // the folder: one block, stored
  cab += table;
  Put32(cab, 0), Put16(cab, (uint32_t)data.size()), Put16(cab, (uint32_t)data.size());
  return cab + data;
}

void Quietly(uint32_t) {}
void Quietly(void) {}
void QuietlyNamed(const char *) {}
int Always(const char *, int *overwrite) {
  *overwrite = 1;
  return 2;
}
const ExtractProgress kQuietProgress = {Quietly, Quietly, Quietly, QuietlyNamed,
                                        Quietly, Always,  Quietly};

// A package's working folder holding the cabinet, and a target folder; the run state set up as
// the install run leaves it for the expansion.
struct Expansion {
  std::string working, target;
  explicit Expansion(const std::vector<StoredFile> &files) {
    ResetRunState();
    std::string folder = MakeScratchFolder("windows-rules");
    working = folder + "\\work\\";
    target = folder + "\\target\\";
    CreateDirectoryA(working.c_str(), 0);
    CreateDirectoryA(target.c_str(), 0);
    WriteFileBytes(working + "seg1.cab", Cabinet(files));
    strcpy(runState.workingFolder, working.c_str());
    runState.chosenFolder = &target[0];
    runState.overwriteMode = 2;
  }
  int32_t Run() { return ExpandSegments(&kQuietProgress, 0); }
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((target + "*.tmp").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(data.cFileName);
    while (FindNextFileA(search, &data));
    FindClose(search);
    return found;
  }
};

TEST(WindowsFileRules, AHiddenSystemOrReadOnlyFileIsReplacedAndGetsTheStoredBits) {
  constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;
  struct Case {
    DWORD existing;
    uint16_t stored;
  } cases[] = {
      {kHiddenSystem, (uint16_t)kHiddenSystem},             // a package's own desktop.ini, again
      {kHiddenSystem | kReadOnly, FILE_ATTRIBUTE_ARCHIVE},  // the bits go when none is stored
      {kReadOnly, (uint16_t)(kReadOnly | FILE_ATTRIBUTE_HIDDEN)},
  };
  for (const Case &c : cases) {
    Expansion expansion({{"desktop.ini", "[.ShellClassInfo]", c.stored, 0}});
    std::string path = expansion.target + "desktop.ini";
    WriteFileBytes(path, "the old one");
    SetFileAttributesA(path.c_str(), c.existing);
    BoxCatcher boxes;
    WindowsRules rules;
    EXPECT_EQ(0, expansion.Run()) << "existing " << c.existing;
    EXPECT_EQ("[.ShellClassInfo]", ReadFileBytes(path));
    // Wine shows the archive bit on every file whose bits it keeps in the mode alone.
    constexpr DWORD kBits = kHiddenSystem | kReadOnly;
    EXPECT_EQ(c.stored & kBits, GetFileAttributesA(path.c_str()) & kBits)
        << "existing " << c.existing;
    EXPECT_EQ(std::vector<std::string>(), calls.openedForWriting) << "the old file is not opened";
    EXPECT_EQ(std::vector<std::string>(), expansion.Temporaries());
    EXPECT_TRUE(boxes.boxes().empty());
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(WindowsFileRules, AnOldFileThatCannotBeReplacedStaysAsItWas) {
  // Another program holds the old file without sharing its deletion: the new one, whole, cannot
  // take its place. The run says why and ends with 308; the old file and nothing else is left.
  Expansion expansion({{"held.txt", "the new one", FILE_ATTRIBUTE_ARCHIVE, 0},
                       {"after.txt", "after", FILE_ATTRIBUTE_ARCHIVE, 0}});
  std::string path = expansion.target + "held.txt";
  WriteFileBytes(path, "the old one");
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                            OPEN_EXISTING, 0, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  BoxCatcher boxes;
  int32_t result = expansion.Run();
  CloseHandle(held);
  EXPECT_EQ(kCodeReaderBase + 8, result);
  EXPECT_EQ("the old one", ReadFileBytes(path));
  EXPECT_EQ("<missing>", ReadFileBytes(expansion.target + "after.txt"));
  EXPECT_EQ(std::vector<std::string>(), expansion.Temporaries());
  EXPECT_TRUE(boxes.boxes().empty()) << "the run's own message names the file";
  std::string noted = NotedFailure();
  EXPECT_EQ(0u, noted.find("\n\n" + path + "\n")) << noted;
}

// The other program: the first time the expansion opens a temporary name beside a file it
// replaces (sat*.tmp), a hard link to a file of its own takes that name first.
std::string victim, plantedAt;

HANDLE WINAPI RacedCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                              DWORD creation, DWORD flags, HANDLE templateFile) {
  const char *base = strrchr(name, '\\');
  base = base ? base + 1 : name;
  size_t length = strlen(base);
  if (plantedAt.empty() && _strnicmp(base, "sat", 3) == 0 && length > 7 &&
      _stricmp(base + length - 4, ".tmp") == 0) {
    plantedAt = name;
    DeleteFileA(name);  // what the system may have made under that name a moment before
    CreateHardLinkA(name, victim.c_str(), 0);
  }
  return realCreateFile(name, access, share, sa, creation, flags, templateFile);
}

TEST(WindowsFileRules, AHardLinkPutAtTheTemporaryNameIsNeverWrittenThrough) {
  Expansion expansion({{"a.txt", "from the package", FILE_ATTRIBUTE_ARCHIVE, 0}});
  WriteFileBytes(expansion.target + "a.txt", "the old one");
  victim = MakeScratchFolder("theirs") + "\\theirs.txt";
  WriteFileBytes(victim, "the other program's");
  plantedAt.clear();
  BoxCatcher boxes;
  int32_t result;
  {
    ImportHooks hooks;
    realCreateFile = (decltype(realCreateFile))hooks.Hook("CreateFileA", (void *)RacedCreateFile);
    result = expansion.Run();
  }
  ASSERT_FALSE(plantedAt.empty()) << "the expansion opened no temporary name";
  EXPECT_EQ(0, result);
  EXPECT_EQ("the other program's", ReadFileBytes(victim)) << "written through the hard link";
  EXPECT_EQ("from the package", ReadFileBytes(expansion.target + "a.txt"));
  // The planted name is not the run's: it stays as the other program made it.
  EXPECT_EQ("the other program's", ReadFileBytes(plantedAt));
  EXPECT_EQ(1u, expansion.Temporaries().size());
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST(WindowsFileRules, AFileOver2GBIsNotRefusedOnADriveThatHasRoomForIt) {
  // The cabinet claims 3 GiB for a file of a few bytes: the free-space checks pass with the
  // 5 GiB the drive reports, the file is begun, and the data that run short end it. The file
  // begun is removed again, and nothing reports a full drive.
  Expansion expansion({{"big.bin", "only a few bytes", FILE_ATTRIBUTE_ARCHIVE, 3u << 30}});
  BoxCatcher boxes;
  WindowsRules rules;
  int32_t result = expansion.Run();
  EXPECT_NE(kCodeFileTooLarge, result);
  EXPECT_NE(kNoRoom, result);
  EXPECT_GT(result, kCodeReaderBase) << "the data end before the file does";
  EXPECT_EQ("<missing>", ReadFileBytes(expansion.target + "big.bin"));
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST(FreeSpaceMessages, ASizeInBytesIsAWholeNumber) {
  Expansion expansion({{"small.txt", std::string(1000, 's'), FILE_ATTRIBUTE_ARCHIVE, 0}});
  strcpy(runState.driveRoot, "C:\\");
  BoxCatcher boxes(IDCANCEL);
  WindowsRules rules;
  driveFree = 10;
  EXPECT_EQ(0, CheckFreeSpace(runState.driveRoot, 0));
  ASSERT_EQ(1u, boxes.boxes().size());
  EXPECT_NE(std::string::npos, boxes.boxes()[0].text.find("needs 1000 bytes for"))
      << boxes.boxes()[0].text;
}

TEST(FreeSpaceMessages, AnUnreadableSegmentNamesTheDriveOfTheTemporaryFolder) {
  // The working folder on Z:, the system folder on C:: the message names Z:.
  Expansion expansion({{"a.txt", "a", FILE_ATTRIBUTE_ARCHIVE, 0}});
  char full[kPathSize];
  GetFullPathNameA(expansion.working.c_str(), sizeof full, full, 0);
  char unix[kPathSize] = "Z:";
  ASSERT_EQ(0, strncmp(full, "C:\\", 3));
  // The same folder through Wine's drive Z:, which maps the Unix root.
  const char *prefix = getenv("WINEPREFIX");
  ASSERT_NE(nullptr, prefix);
  snprintf(unix, sizeof unix, "Z:%s\\drive_c%s", prefix, full + 2);
  for (char *p = unix; *p; p++)
    if (*p == '/') *p = '\\';
  strcpy(runState.workingFolder, unix);
  HANDLE held = CreateFileA((expansion.working + "seg1.cab").c_str(), GENERIC_READ, 0, 0,
                            OPEN_EXISTING, 0, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  BoxCatcher boxes;
  EXPECT_EQ(0, CheckFreeSpace("C:\\", 0));
  CloseHandle(held);
  ASSERT_EQ(1u, boxes.boxes().size());
  EXPECT_NE(std::string::npos, boxes.boxes()[0].text.find(" on Z:\\ cannot be read"))
      << boxes.boxes()[0].text;
}

// Every question about a name below the target folder, by the function that asked it.
std::string lookedUpBelow;
std::vector<std::string> lookups;
decltype(&GetFileAttributesA) realGetFileAttributes;
decltype(&FindFirstFileA) realFindFirstFile;
decltype(&CreateDirectoryA) realCreateDirectory;

void Count(const char *function, const char *path) {
  if (strncmp(path, lookedUpBelow.c_str(), lookedUpBelow.size()) == 0)
    lookups.push_back(std::string(function) + " " + (path + lookedUpBelow.size()));
}
DWORD WINAPI CountedGetFileAttributes(LPCSTR path) {
  Count("attributes", path);
  return realGetFileAttributes(path);
}
HANDLE WINAPI CountedFindFirstFile(LPCSTR path, LPWIN32_FIND_DATAA data) {
  Count("find", path);
  return realFindFirstFile(path, data);
}
BOOL WINAPI CountedCreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES sa) {
  Count("mkdir", path);
  return realCreateDirectory(path, sa);
}
HANDLE WINAPI CountedCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                DWORD creation, DWORD flags, HANDLE templateFile) {
  Count(creation == CREATE_NEW ? "create new" : "open", name);
  return realCreateFile(name, access, share, sa, creation, flags, templateFile);
}

TEST(NameLookups, NewFilesInFoldersCostOneQuestionEachAndTheirFolderOneLookup) {
  // Under Wine every question about a name that is not there yet scans its folder: a new file
  // is asked about once, by its creation, and a folder once, however many files it holds.
  std::vector<StoredFile> files;
  static const char *names[] = {"d0\\a.txt", "d0\\b.txt",      "d0\\c.txt",      "d1\\a.txt",
                                "d1\\b.txt", "d1\\sub\\a.txt", "d1\\sub\\b.txt", "top.txt"};
  for (const char *name : names) files.push_back({name, name, FILE_ATTRIBUTE_ARCHIVE, 0});
  Expansion expansion(files);
  static char keep[] = "1";
  packageSettings.keepFolders = keep;
  packageSettings.optionFlags = kOptionKeepFolders;
  lookedUpBelow = expansion.target;
  lookups.clear();
  {
    ImportHooks hooks;
    realGetFileAttributes = (decltype(realGetFileAttributes))hooks.Hook(
        "GetFileAttributesA", (void *)CountedGetFileAttributes);
    realFindFirstFile =
        (decltype(realFindFirstFile))hooks.Hook("FindFirstFileA", (void *)CountedFindFirstFile);
    realCreateDirectory = (decltype(realCreateDirectory))hooks.Hook("CreateDirectoryA",
                                                                    (void *)CountedCreateDirectory);
    realCreateFile = (decltype(realCreateFile))hooks.Hook("CreateFileA", (void *)CountedCreateFile);
    ASSERT_EQ(0, expansion.Run());
  }
  std::vector<std::string> expected = {"mkdir ",  // the target folder itself, made first
                                       "attributes d0",
                                       "mkdir d0",
                                       "create new d0\\a.txt",
                                       "create new d0\\b.txt",
                                       "create new d0\\c.txt",
                                       "attributes d1",
                                       "mkdir d1",
                                       "create new d1\\a.txt",
                                       "create new d1\\b.txt",
                                       "attributes d1\\sub",
                                       "mkdir d1\\sub",
                                       "create new d1\\sub\\a.txt",
                                       "create new d1\\sub\\b.txt",
                                       "create new top.txt"};
  EXPECT_EQ(expected, lookups);
  for (const char *name : names) EXPECT_EQ(name, ReadFileBytes(expansion.target + name));
}
// Reparse points below the target folder as Windows reports them: the names in tagged get
// FILE_ATTRIBUTE_REPARSE_POINT in their attributes and their tag in their folder entry.
std::map<std::string, DWORD> tagged;
decltype(&FindFirstFileA) realFindTagged;

DWORD WINAPI TaggedGetFileAttributes(LPCSTR path) {
  DWORD attributes = realGetFileAttributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && tagged.count(path))
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes;
}

HANDLE WINAPI TaggedFindFirstFile(LPCSTR path, LPWIN32_FIND_DATAA data) {
  HANDLE search = realFindTagged(path, data);
  auto found = tagged.find(path);
  if (search != INVALID_HANDLE_VALUE && found != tagged.end()) {
    data->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    data->dwReserved0 = found->second;
  }
  return search;
}

struct TaggedNames : ImportHooks {
  TaggedNames() {
    realGetFileAttributes = Hook("GetFileAttributesA", TaggedGetFileAttributes);
    realFindTagged = Hook("FindFirstFileA", TaggedFindFirstFile);
  }
  ~TaggedNames() { tagged.clear(); }
};

TEST(WindowsFileRules, AFolderThatIsAReparsePointEndsTheRunOnlyWhenItIsALink) {
  for (const auto &t : kReparseTags) {
    Expansion expansion({{"sub\\a.txt", "the new one", FILE_ATTRIBUTE_ARCHIVE, 0}});
    static char keep[] = "1";
    packageSettings.keepFolders = keep;
    packageSettings.optionFlags = kOptionKeepFolders;
    CreateDirectoryA((expansion.target + "sub").c_str(), 0);
    BoxCatcher boxes;
    TaggedNames names;
    tagged[expansion.target + "sub"] = t.tag;
    int32_t result = expansion.Run();
    EXPECT_EQ(t.link ? kCodeFolderLink : 0, result) << t.what;
    EXPECT_EQ(t.link ? "<missing>" : "the new one", ReadFileBytes(expansion.target + "sub\\a.txt"))
        << t.what;
    // The run's message names the link.
    EXPECT_EQ(t.link ? "\n\n" + expansion.target + "sub" : "", NotedFailure()) << t.what;
    EXPECT_TRUE(boxes.boxes().empty());
  }
}

TEST(WindowsFileRules, AReadOnlyFileThatIsAReparsePointHasItsBitClearedOnlyWhenItIsNoLink) {
  // Windows refuses the rename over the read-only file; only a file that is no link has the bit
  // cleared and is replaced: a link's attributes would be those of a file outside.
  for (const auto &t : kReparseTags) {
    Expansion expansion({{"ro.txt", "the new one", FILE_ATTRIBUTE_ARCHIVE, 0}});
    std::string path = expansion.target + "ro.txt";
    WriteFileBytes(path, "the old one");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    BoxCatcher boxes;
    WindowsRules rules;
    TaggedNames names;
    tagged[path] = t.tag;
    int32_t result = expansion.Run();
    tagged.clear();
    EXPECT_EQ(t.link ? kCodeReaderBase + 8 : 0, result) << t.what;
    EXPECT_EQ(t.link ? "the old one" : "the new one", ReadFileBytes(path)) << t.what;
    EXPECT_EQ(t.link, (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0) << t.what;
    EXPECT_EQ(std::vector<std::string>(), expansion.Temporaries()) << t.what;
    std::string noted = NotedFailure();
    EXPECT_EQ(t.link ? 0u : std::string::npos, noted.find("\n\n" + path + "\n")) << noted;
    EXPECT_TRUE(boxes.boxes().empty());
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// Windows set to "Use Unicode UTF-8 for worldwide language support": its ANSI code page is 65001,
// and the conversions to and from UTF-8 refuse what their documentation does not allow. Wine
// accepts every flag, so these stand-ins refuse as Windows does. The tests run in the UTF-8 run
// (a Wine locale of no ANSI code page of its own: hi_IN.UTF-8).
bool IsUtf8(UINT codePage) {
  return codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
}

decltype(&WideCharToMultiByte) realToBytes;
decltype(&MultiByteToWideChar) realToWide;

int WINAPI WindowsWideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int units, LPSTR out,
                                      int size, LPCCH defaultChar, LPBOOL usedDefault) {
  if (IsUtf8(codePage) && (flags & ~(DWORD)WC_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (IsUtf8(codePage) && (defaultChar || usedDefault)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return realToBytes(codePage, flags, wide, units, out, size, defaultChar, usedDefault);
}

int WINAPI WindowsMultiByteToWideChar(UINT codePage, DWORD flags, LPCCH bytes, int n, LPWSTR out,
                                      int size) {
  if (IsUtf8(codePage) && (flags & ~(DWORD)MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return realToWide(codePage, flags, bytes, n, out, size);
}

struct Utf8Rules : ImportHooks {
  Utf8Rules() {
    realToBytes = Hook("WideCharToMultiByte", WindowsWideCharToMultiByte);
    realToWide = Hook("MultiByteToWideChar", WindowsMultiByteToWideChar);
  }
};

std::string Utf8Of(const std::wstring &wide) {
  char out[4 * MAX_PATH];
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out, sizeof out, 0, 0);
  return n ? out : "<none>";
}

std::wstring WideOf(const std::string &ansi) {
  WCHAR out[MAX_PATH];
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, out, MAX_PATH);
  return n ? out : L"<none>";
}

TEST(Utf8CodePage, TheRunHasCodePage65001) {
  char expect[8] = "";
  if (!GetEnvironmentVariableA("SATCHEL_EXPECT_CP65001", expect, sizeof expect))
    GTEST_SKIP() << "not the UTF-8 run";
  EXPECT_EQ(65001u, GetACP());
}

TEST(Utf8CodePage, TheFolderVariablesAreTheFoldersThemselves) {
  if (GetACP() != CP_UTF8) GTEST_SKIP() << "needs the UTF-8 ANSI code page";
  ResetRunState();
  Utf8Rules rules;
  // A TEMP in three scripts and with a character beyond the BMP: in UTF-8 every one of them has
  // an ANSI form, the folder's own name (no short form needed).
  std::wstring temp =
      WideOf(MakeScratchFolder("utf8")) + L"\\\x0422\x0435\x043C\x043F \x03B8 \x8868 \xD83D\xDE00";
  ASSERT_TRUE(CreateDirectoryW(temp.c_str(), 0));
  ASSERT_EQ(kOk, LoadWithTemp(temp)) << "no ANSI form: the start-up fails with 8";
  EXPECT_EQ(Utf8Of(temp), folderVariables.tempFolder);
  ASSERT_NE(nullptr, folderVariables.localPrograms);
  EXPECT_NE(0u, strlen(folderVariables.localPrograms));
  ReleaseFolderVariables();
  // A name that is no UTF-16 (half of a surrogate pair, which Windows allows in names) has no
  // UTF-8 form: converted without flags it would come out as U+FFFD, the name of another folder.
  char out[kPathSize];
  EXPECT_EQ(kCodeTempFolderName, AnsiFolderName(L"C:\\x\xD83Dy", out));
  EXPECT_STREQ("", out);
}

TEST(Utf8CodePage, CabinetNamesInUtf8AreTheNamesThemselves) {
  if (GetACP() != CP_UTF8) GTEST_SKIP() << "needs the UTF-8 ANSI code page";
  constexpr uint16_t kUtf8Name = 0x80;  // the attribute bit of a name stored in UTF-8
  const std::wstring name = L"z\x0142 \x20AC \x8868 \xD83D\xDE00.txt";
  const std::string utf8 = Utf8Of(name);
  Expansion expansion(
      {{utf8.c_str(), "the file", (uint16_t)(FILE_ATTRIBUTE_ARCHIVE | kUtf8Name), 0}});
  BoxCatcher boxes;
  Utf8Rules rules;
  ASSERT_EQ(0, expansion.Run());
  HANDLE file = CreateFileW((WideOf(expansion.target) + name).c_str(), GENERIC_READ,
                            FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  EXPECT_NE(INVALID_HANDLE_VALUE, file) << "installed under its own name";
  CloseHandle(file);
  EXPECT_TRUE(boxes.boxes().empty());
}
}  // namespace
