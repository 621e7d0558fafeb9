// The side files of the settings block: the extension library, the language file and the welcome
// text. Each is stored as Microsoft's COMPRESS format (SZDD) or plain, and expanded by lz32's
// LZCopy, which copies a source without the SZDD signature unchanged. They are unpacked into the
// run's own working folder, each into a file made new: never at a name in TEMP that another
// program could have taken first, with a link or a hard link to a file of its own.
#include <windows.h>
#include <lzexpand.h>
#include <string.h>

#include "base/primitives.h"
#include "base/run_state.h"
#include "base/system_error.h"
#include "base/system_libraries.h"
#include "base/working_folder.h"
#include "extension.h"
#include "text/text.h"

namespace {
// The names in the working folder, after its path: the number of the side file in the run, so
// that no two files of a run share a name (one deleted as it closed may still stand while a
// scanner holds it). The library keeps one name, its module's.
const char kLibraryName[] = "%sSX.DLL", kRawName[] = "%sSTS%u.tmp", kLanguageName[] = "%sSTL%u.tmp",
           kWelcomeName[] = "%sSTW%u.tmp";

typedef INT(WINAPI *LZInitProc)(INT);
typedef LONG(WINAPI *LZCopyProc)(INT, INT);
typedef void(WINAPI *LZCloseProc)(INT);

// lz32 is not one of the system's known DLLs: it is taken from the system folder at run time,
// never imported, so a copy beside the package cannot stand in for it.
FARPROC LzFunction(const char *name) {
  static HMODULE lz;
  if (!lz) lz = LoadSystemLibrary("lz32.dll");
  return lz ? GetProcAddress(lz, name) : 0;
}

// LZ's own handles are the values 0x400 to 0x40F, and LZInit and LZCopy take a file handle of
// such a value for one of them: the staged file would be read as an LZ handle that does not
// exist, or as another one. A file handle there is traded for a duplicate outside the range; the
// handle stays open while it is duplicated, so that the duplicate gets another value, and one in
// the range again is traded in turn (four times at most: handles are multiples of 4).
constexpr uint32_t kLzFirstHandle = 0x400, kLzHandles = 0x10;

int32_t OutsideLzHandles(int32_t file) {
  if ((uint32_t)file - kLzFirstHandle >= kLzHandles) return file;
  HANDLE self = (HANDLE)-1, copy;  // GetCurrentProcess()
  int32_t result = DuplicateHandle(self, (HANDLE)(INT_PTR)file, self, &copy, 0, FALSE,
                                   DUPLICATE_SAME_ACCESS)
                       ? OutsideLzHandles((int32_t)(INT_PTR)copy)
                       : kNoFile;
  CloseHandle((HANDLE)(INT_PTR)file);
  return result;
}

// A new file in the working folder (made now when there is none yet) named by pattern, shared
// for reading only; none when the folder cannot be made, the name would not fit, or something
// has the name already.
HANDLE CreateSideFile(char *path, const char *pattern, DWORD access, DWORD flags) {
  static uint32_t made;
  path[0] = 0;
  if (!MakeWorkingFolder() ||
      FormatText(path, kPathSize, pattern, runState.workingFolder, ++made) >= (int)kPathSize - 1)
    return INVALID_HANDLE_VALUE;
  return CreateFileA(path, access, FILE_SHARE_READ, 0, CREATE_NEW, flags, 0);
}

// Reads the whole of an open file of `size` bytes into a new block, or none.
uint8_t *ReadBack(HANDLE file, uint32_t size) {
  uint8_t *block = (uint8_t *)MemAlloc(size + 1);
  DWORD done = 0;
  SetFilePointer(file, 0, 0, FILE_BEGIN);
  if (block && ReadFile(file, block, size + 1, &done, 0) && done == size) return block;
  MemFree(block);
  return 0;
}
}  // namespace

int32_t ExpandSideFile(HANDLE destination, const uint8_t *data, uint32_t length) {
  // The staged file is handed to LZInit as the handle it is: LZOpenFileA would open it again
  // through OpenFile, which refuses paths of 128 characters and more. It goes when it is closed,
  // by LZClose or here.
  char raw[kPathSize];
  HANDLE staged =
      CreateSideFile(raw, kRawName, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_DELETE_ON_CLOSE);
  if (staged == INVALID_HANDLE_VALUE) return -1;
  int32_t file = OutsideLzHandles((int32_t)(INT_PTR)staged);
  if (file == kNoFile) return -1;
  LZInitProc init = (LZInitProc)(void *)LzFunction("LZInit");
  LZCopyProc copy = (LZCopyProc)(void *)LzFunction("LZCopy");
  LZCloseProc close = (LZCloseProc)(void *)LzFunction("LZClose");
  int32_t result = -1;
  // A short write would hand a cut file to the expansion: refused instead.
  if (FileWrite(file, data, length) == length && init && copy && close) {
    FileSeek(file, 0, FILE_BEGIN);
    // The file itself when it is not compressed, else an LZ handle over it.
    result = init(file);
  }
  if (result >= 0) {
    INT source = result;
    result = copy(source, (INT)(INT_PTR)destination);
    close(source);  // closes the staged file too
  } else {
    FileClose(file);
  }
  return result;
}

int32_t LoadExtensionLibrary(const uint8_t *data, uint32_t length) {
  char path[kPathSize];
  HMODULE library = 0;
  HANDLE held = INVALID_HANDLE_VALUE;
  // Written through a handle that lets others read but not write, rename or delete it. A second
  // library record finds the name taken and does not load. What does not load stays in the
  // working folder, which goes at the clean-up with all it holds.
  HANDLE file =
      CreateSideFile(path, kLibraryName, GENERIC_READ | GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
  if (file != INVALID_HANDLE_VALUE) {
    int32_t size = ExpandSideFile(file, data, length);
    uint8_t *written = size > 0 ? ReadBack(file, (uint32_t)size) : 0;
    CloseHandle(file);
    // The loader cannot open a file that someone holds with write access, so the writing
    // handle goes before the file is held again, for reading only. In between another process
    // could have replaced the bytes: what is held must be what was written, or nothing loads.
    held = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
    uint8_t *found = written ? ReadBack(held, (uint32_t)size) : 0;
    // An absolute path: the library is this file, and what it imports is searched for under
    // the restriction made at start-up, in the system folder only.
    if (found && memcmp(found, written, (size_t)size) == 0) library = LoadLibraryA(path);
    MemFree(found);
    MemFree(written);
    if (!library) CloseHandle(held);
  }
  if (!library) return 1;
  runState.extensionLibrary = library;
  runState.extensionFile = held;
  return 0;
}

int32_t LoadLanguageFile(const uint8_t *data, uint32_t length) {
  // A later record replaces an earlier one; its file goes with the working folder.
  MemFree(runState.languageFilePath);
  runState.languageFilePath = 0;
  char *path = (char *)MemAlloc(kPathSize);
  if (!path) return 0;
  HANDLE file = CreateSideFile(path, kLanguageName, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
  int32_t size = LZERROR_BADOUTHANDLE;
  if (file != INVALID_HANDLE_VALUE) {
    size = ExpandSideFile(file, data, length);
    CloseHandle(file);
  }
  if (size < 0) {
    // Neither a string resource nor a language-file text: neither can be trusted here. Shown in
    // silent mode too, since the run goes on with texts the package did not intend.
    MessageBoxA(0, "Language file error", "Setup", MB_OK);
    // The run goes on: a file the staging could not open must not be named by a later message.
    ForgetFailure();
    MemFree(path);
    return 0;
  }
  runState.languageFilePath = path;
  return 0;
}

int32_t LoadWelcomeText(const uint8_t *data, uint32_t length) {
  char path[kPathSize];
  // Expanded and read back through one handle that deletes the file when it closes: there is no
  // second open that could fail or find another file.
  HANDLE file =
      CreateSideFile(path, kWelcomeName, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_DELETE_ON_CLOSE);
  if (file == INVALID_HANDLE_VALUE) return -1;
  int32_t size = ExpandSideFile(file, data, length);
  char *text = size >= 0 ? (char *)ReadBack(file, (uint32_t)size) : 0;
  CloseHandle(file);
  if (!text) return -1;
  text[size] = 0;
  MemFree(packageSettings.welcomeText);
  packageSettings.welcomeText = text;
  return 0;
}
