// The extension libraries the end-to-end tests put into packages. One source, built as several
// DLLs (tests/tools/CMakeLists.txt):
//   extension-full.dll          SatchelStart, SatchelFile and SatchelEnd
//   extension-start-only.dll    SatchelStart alone (EXTENSION_START_ONLY), for a missing hook
//   extension-no-start.dll      SatchelFile and SatchelEnd (EXTENSION_NO_START): the first hook
//                               missing
//   extension-refuses-load.dll  DllMain answers FALSE (EXTENSION_REFUSES_LOAD): never loads
//   extension-imports-helper.dll  imports SatchelTestHelper from sxhelper.dll, a DLL that is not
//                                 a system one (EXTENSION_IMPORTS_HELPER): loads only where the
//                                 loader finds sxhelper.dll
//
// A test steers a library through the stub's environment (the launcher's --env, or the Unix
// environment, which Wine hands on):
//   SATCHEL_EXT_LOG      file to which every call appends one line (below)
//   SATCHEL_EXT_START    result of SatchelStart, a signed decimal (default 0)
//   SATCHEL_EXT_WAIT     SatchelStart waits until this file exists (at most 60 s), so that a
//                        test can start a second package while this one holds its library
//   SATCHEL_EXT_COM      set: SatchelStart asks COM for a multithreaded apartment and logs the
//                        answer, which tells how the stub's thread joined COM before it
//   SATCHEL_EXT_ANSWERS  answers of SatchelFile: NAME=ANSWER entries separated by '|', NAME the
//                        last part of the destination path (without regard to case) or *; the
//                        first match counts, and a file no entry names is written. ANSWER:
//                          write | skip | abort | redirect:PATH (PATH replaces the buffer) |
//                          handle:PATH (the hook creates PATH itself and returns its handle)
// Log lines, each ended by CR LF:
//   load SIZE FNV        DllMain, process attach: size and FNV-1a hash of the loaded file
//   refused              DllMain of extension-refuses-load.dll, just before it answers FALSE
//   start FACTS          SatchelStart
//   com HRESULT          SatchelStart with SATCHEL_EXT_COM: CoInitializeEx(0,
//                        COINIT_MULTITHREADED) in hexadecimal (80010106, RPC_E_CHANGED_MODE:
//                        the thread is in a single-threaded apartment already)
//   file PATH            SatchelFile, with the buffer as the stub gave it
//   beside NAME ...      after it, with SATCHEL_EXT_BESIDE set: the files of the library's folder
//   end FACTS            SatchelEnd
//   unload | exit        DllMain, process detach by FreeLibrary | by the end of the process
// FACTS is `folders=N language=N beside=N own=B`: the working folders (ST~*~tmp) in %TEMP%, the
// expanded language files (STL*.tmp) beside the library's own file, everything beside it (the
// stub's hold file ST~run among them), and whether its own file is still there (1 or 0).
#include <windows.h>

namespace {

HMODULE self;

// Win32 calls only, as small helpers: the texts are short and their capacities known.
char *Append(char *out, const char *end, const char *text) {
  while (*text && out < end) *out++ = *text++;
  return out;
}

char *AppendNumber(char *out, const char *end, unsigned long value, unsigned base) {
  char digits[16];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value);
  while (count && out < end) *out++ = digits[--count];
  return out;
}

bool Environment(const char *name, char *value, DWORD capacity) {
  DWORD length = GetEnvironmentVariableA(name, value, capacity);
  return length > 0 && length < capacity;
}

void Log(const char *line) {
  char path[MAX_PATH];
  if (!Environment("SATCHEL_EXT_LOG", path, sizeof path)) return;
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(file, line, lstrlenA(line), &written, 0);
  WriteFile(file, "\r\n", 2, &written, 0);
  CloseHandle(file);
}

// The entries of FOLDER (ending with a backslash) that PATTERN matches, folders or files, "."
// and ".." and the library's own file not counted.
int Count(const char *folder, const char *pattern, bool folders) {
  char path[MAX_PATH + 16], own[MAX_PATH];
  if (lstrlenA(folder) >= MAX_PATH || !GetModuleFileNameA(self, own, sizeof own)) return -1;
  lstrcpyA(path, folder);
  lstrcatA(path, pattern);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  const char *ownName = own;
  for (const char *p = own; *p; ++p)
    if (*p == '\\') ownName = p + 1;
  do {
    const char *name = found.cFileName;
    bool dots = name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
    if (!dots && lstrcmpiA(name, ownName) != 0 &&
        ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folders)
      ++count;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return count;
}

void LogFacts(const char *hook) {
  char temp[MAX_PATH], folder[MAX_PATH];
  DWORD length = GetTempPathA(MAX_PATH, temp);
  if (length == 0 || length >= MAX_PATH) temp[0] = 0;
  DWORD n = GetModuleFileNameA(self, folder, sizeof folder);
  while (n > 0 && folder[n - 1] != '\\') --n;
  folder[n] = 0;
  char line[160];
  char *end = line + sizeof line - 1;
  char *out = Append(line, end, hook);
  out = Append(out, end, " folders=");
  out = AppendNumber(out, end, (unsigned long)Count(temp, "ST~*~tmp", true), 10);
  out = Append(out, end, " language=");
  out = AppendNumber(out, end, (unsigned long)Count(folder, "STL*.tmp", false), 10);
  out = Append(out, end, " beside=");
  out = AppendNumber(out, end,
                     (unsigned long)(Count(folder, "*", false) + Count(folder, "*", true)), 10);
  char own[MAX_PATH];
  bool present = GetModuleFileNameA(self, own, sizeof own) &&
                 GetFileAttributesA(own) != INVALID_FILE_ATTRIBUTES;
  out = Append(out, end, present ? " own=1" : " own=0");
  *out = 0;
  Log(line);
}

// The size and FNV-1a hash of the file the stub loaded: a test compares them with the DLL it
// packed, which shows that the side file was expanded byte for byte.
void LogLoad() {
  char path[MAX_PATH];
  unsigned long size = 0, hash = 2166136261u;
  if (GetModuleFileNameA(self, path, sizeof path)) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                    OPEN_EXISTING, 0, 0);
    if (file != INVALID_HANDLE_VALUE) {
      unsigned char buffer[4096];
      DWORD got;
      while (ReadFile(file, buffer, sizeof buffer, &got, 0) && got) {
        for (DWORD i = 0; i < got; ++i) hash = (hash ^ buffer[i]) * 16777619u;
        size += got;
      }
      CloseHandle(file);
    }
  }
  char line[64];
  char *end = line + sizeof line - 1;
  char *out = Append(line, end, "load ");
  out = AppendNumber(out, end, size, 10);
  out = Append(out, end, " ");
  out = AppendNumber(out, end, hash, 16);
  *out = 0;
  Log(line);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    self = instance;
    LogLoad();
#ifdef EXTENSION_REFUSES_LOAD
    Log("refused");
    return FALSE;
#endif
  } else if (reason == DLL_PROCESS_DETACH) {
    Log(reserved ? "exit" : "unload");
  }
  return TRUE;
}

#ifdef EXTENSION_IMPORTS_HELPER
extern "C" __declspec(dllimport) int SatchelTestHelper(void);
#endif

#ifndef EXTENSION_NO_START
namespace {
// ole32 taken at run time: the other libraries need none of it.
void LogApartment() {
  char flag[8];
  if (!Environment("SATCHEL_EXT_COM", flag, sizeof flag)) return;
  typedef HRESULT(WINAPI * InitProc)(void *, DWORD);
  typedef void(WINAPI * UninitProc)(void);
  HMODULE ole = LoadLibraryA("ole32.dll");
  InitProc init = (InitProc)(void *)GetProcAddress(ole, "CoInitializeEx");
  UninitProc uninit = (UninitProc)(void *)GetProcAddress(ole, "CoUninitialize");
  if (!init || !uninit) return Log("com missing");
  HRESULT result = init(0, COINIT_MULTITHREADED);
  if (SUCCEEDED(result)) uninit();  // the thread as it was
  char line[32];
  char *end = line + sizeof line - 1;
  char *out = AppendNumber(Append(line, end, "com "), end, (unsigned long)result, 16);
  *out = 0;
  Log(line);
}
}  // namespace

extern "C" __declspec(dllexport) int __cdecl SatchelStart(void) {
  LogFacts("start");
  LogApartment();
#ifdef EXTENSION_IMPORTS_HELPER
  SatchelTestHelper();
#endif
  char wait[MAX_PATH];
  if (Environment("SATCHEL_EXT_WAIT", wait, sizeof wait)) {
    for (int i = 0; i < 600 && GetFileAttributesA(wait) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  }
  char result[32];
  if (!Environment("SATCHEL_EXT_START", result, sizeof result)) return 0;
  const char *digit = result[0] == '-' ? result + 1 : result;
  int value = 0;
  for (; *digit >= '0' && *digit <= '9'; ++digit) value = value * 10 + (*digit - '0');
  return result[0] == '-' ? -value : value;
}

#endif

#if !defined(EXTENSION_START_ONLY)
namespace {

bool StartsWith(const char *text, const char *prefix) {
  while (*prefix)
    if (*text++ != *prefix++) return false;
  return true;
}

// With SATCHEL_EXT_BESIDE set: a line "beside NAME ..." of the files in the library's folder
// (in the stub's working folder), so that a test sees what the folder holds at this moment.
void LogBeside() {
  char flag[8], pattern[MAX_PATH];
  if (!Environment("SATCHEL_EXT_BESIDE", flag, sizeof flag)) return;
  DWORD n = GetModuleFileNameA(self, pattern, sizeof pattern - 2);
  while (n > 0 && pattern[n - 1] != '\\') --n;
  lstrcpyA(pattern + n, "*");
  char line[1024];
  char *end = line + sizeof line - 1;
  char *out = Append(line, end, "beside");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        out = Append(Append(out, end, " "), end, found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  *out = 0;
  Log(line);
}

// The answer SATCHEL_EXT_ANSWERS gives for the file at PATH, copied into ANSWER; "write" when no
// entry names it.
void FindAnswer(const char *path, char *answer, int capacity) {
  const char *name = path;
  for (const char *p = path; *p; ++p)
    if (*p == '\\') name = p + 1;
  lstrcpynA(answer, "write", capacity);
  char entries[4096];
  if (!Environment("SATCHEL_EXT_ANSWERS", entries, sizeof entries)) return;
  for (char *entry = entries; *entry;) {
    char *next = entry;
    while (*next && *next != '|') ++next;
    if (*next) *next++ = 0;
    char *equals = entry;
    while (*equals && *equals != '=') ++equals;
    if (*equals) {
      *equals = 0;
      if (lstrcmpA(entry, "*") == 0 || lstrcmpiA(entry, name) == 0) {
        lstrcpynA(answer, equals + 1, capacity);
        return;
      }
    }
    entry = next;
  }
}

}  // namespace

extern "C" __declspec(dllexport) int __cdecl SatchelFile(char *path) {
  char line[MAX_PATH + 8] = "file ";
  lstrcpynA(line + 5, path, MAX_PATH);
  Log(line);
  LogBeside();
  char answer[MAX_PATH + 16];
  FindAnswer(path, answer, sizeof answer);
  if (lstrcmpA(answer, "skip") == 0) return 0;
  if (lstrcmpA(answer, "abort") == 0) return -1;
  if (StartsWith(answer, "redirect:")) {
    // The stub's buffer holds 260 bytes: at most 259 characters and the terminator.
    lstrcpynA(path, answer + 9, MAX_PATH);
    return 1;
  }
  if (StartsWith(answer, "handle:")) {
    HANDLE file =
        CreateFileA(answer + 7, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    return file == INVALID_HANDLE_VALUE ? -1 : (int)(INT_PTR)file;
  }
  return 1;
}

extern "C" __declspec(dllexport) int __cdecl SatchelEnd(void) {
  LogFacts("end");
  return 0;
}
#endif
