/* keep-settings.dll: a sample Satchel extension library. Copy it and make it yours.

   What it does for an update package:
   - SatchelStart: when the program being updated is running (it holds the named mutex
     PROGRAM_MUTEX), asks the user to close it and stops the setup.
   - SatchelFile: keeps the user's settings. A file whose name ends in one of KEPT_ENDINGS and
     that already exists at its destination is not replaced; every other file is written as
     usual, and its path noted (also when the user then keeps an existing file at the stub's
     overwrite question: the file is there either way).
   - SatchelEnd: writes the noted paths, one a line, to LIST_NAME in the folder that holds all of
     them (the package's target folder when the files go there), so that an uninstaller knows
     what the setup wrote.

   Pack it with the hooks it exports:
     satchel pack --extension-library keep-settings.dll --extension-hooks start,file,end ...

   The rules every extension library lives by (docs/extensions.md has them all):
   - The three hooks are plain C functions, __cdecl, returning int, exported undecorated.
   - The stub copies the library to SX.DLL in the run's own new working folder in %TEMP% and loads
     it from there, where the system looks for the DLLs it imports in the system folder only:
     import system DLLs alone (kernel32, user32, ...), and load anything else yourself by its full
     path.
   - Everything runs on the stub's one thread; a hook that takes long holds up the setup. */
#include <windows.h>

/* The mutex the program takes while it runs (CreateMutexA with this name in its start-up). */
#define PROGRAM_MUTEX "ExampleProgram.Running"
/* Endings of the files that hold the user's settings. */
static const char *const KEPT_ENDINGS[] = {".ini", ".cfg"};
#define LIST_NAME "setup-files.txt"

/* Every path SatchelFile let through, each ended by CR LF, in one block of the process heap. */
static char *written;
static SIZE_T writtenLength, writtenCapacity;
/* The folder that holds every noted path so far, with its final backslash. */
static char commonFolder[MAX_PATH];

static int EndsWith(const char *text, const char *ending) {
  int textLength = lstrlenA(text), endingLength = lstrlenA(ending);
  return textLength >= endingLength && lstrcmpiA(text + textLength - endingLength, ending) == 0;
}

static int IsSettingsFile(const char *path) {
  for (unsigned i = 0; i < sizeof KEPT_ENDINGS / sizeof KEPT_ENDINGS[0]; ++i)
    if (EndsWith(path, KEPT_ENDINGS[i])) return 1;
  return 0;
}

/* Shortens commonFolder to the folder that holds both it and PATH. Names are compared without
   regard to case, as Windows compares them, and walked with CharNextA so that a double-byte
   character whose second byte is 0x5C is not taken for a backslash. */
static void NarrowCommonFolder(const char *path) {
  if (!commonFolder[0]) {
    lstrcpynA(commonFolder, path, MAX_PATH);
    char *cut = commonFolder;
    for (char *p = commonFolder; *p; p = CharNextA(p))
      if (*p == '\\') cut = p + 1;
    *cut = 0;
    return;
  }
  int kept = 0, pathLength = lstrlenA(path);
  for (const char *p = commonFolder; *p; p = CharNextA(p)) {
    if (*p != '\\') continue;
    int length = (int)(p - commonFolder) + 1;
    if (length > pathLength || CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, commonFolder,
                                              length, path, length) != CSTR_EQUAL)
      break;
    kept = length;
  }
  commonFolder[kept] = 0;
}

static void Note(const char *path) {
  SIZE_T needed = writtenLength + (SIZE_T)lstrlenA(path) + 2;
  if (needed > writtenCapacity) {
    SIZE_T capacity = needed * 2;
    char *grown = written ? HeapReAlloc(GetProcessHeap(), 0, written, capacity)
                          : HeapAlloc(GetProcessHeap(), 0, capacity);
    if (!grown) return; /* out of memory: the list misses this file, the setup goes on */
    written = grown;
    writtenCapacity = capacity;
  }
  lstrcpyA(written + writtenLength, path);
  writtenLength = needed - 2;
  written[writtenLength++] = '\r';
  written[writtenLength++] = '\n';
  NarrowCommonFolder(path);
}

/* Called once, before anything is shown or extracted, also in silent mode (/S). 0 lets the setup
   go on; any other result ends it at once with exit code -1, without a message of the stub's, so
   say why yourself. */
__declspec(dllexport) int __cdecl SatchelStart(void) {
  HANDLE running = OpenMutexA(SYNCHRONIZE, FALSE, PROGRAM_MUTEX);
  if (!running) return 0;
  CloseHandle(running);
  MessageBoxA(NULL, "Example Program is running. Close it, then start the setup again.", "Setup",
              MB_OK | MB_ICONINFORMATION);
  return 1;
}

/* Called for each file before it is written. PATH is the full destination path in a 260-byte
   buffer, which may be rewritten (at most 259 characters) to send the file elsewhere.
   1 writes the file to PATH (asking first when a file is there, as always); 0 skips it; -1 stops
   the extraction; any other value is the handle of a file the hook opened for writing itself. */
__declspec(dllexport) int __cdecl SatchelFile(char *path) {
  if (IsSettingsFile(path) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return 0;
  Note(path);
  return 1;
}

/* Called at clean-up, after the stub's working folder is gone and just before the library is
   unloaded; the result is ignored. */
__declspec(dllexport) int __cdecl SatchelEnd(void) {
  if (writtenLength && commonFolder[0] && lstrlenA(commonFolder) + lstrlenA(LIST_NAME) < MAX_PATH) {
    char listPath[MAX_PATH];
    lstrcpyA(listPath, commonFolder);
    lstrcatA(listPath, LIST_NAME);
    HANDLE list =
        CreateFileA(listPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (list != INVALID_HANDLE_VALUE) {
      DWORD done;
      WriteFile(list, written, (DWORD)writtenLength, &done, NULL);
      CloseHandle(list);
    }
  }
  if (written) HeapFree(GetProcessHeap(), 0, written);
  written = NULL;
  writtenLength = writtenCapacity = 0;
  return 0;
}
