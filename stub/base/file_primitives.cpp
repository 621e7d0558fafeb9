// The seven memory and I/O operations; the cabinet reader gets exactly these.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "primitives.h"
#include "system_error.h"

namespace {
HANDLE AsHandle(int32_t handle) { return (HANDLE)(INT_PTR)handle; }

// "C:\\dir" is what joining a drive root and a path with its own backslash gives; Windows would
// open it anyway, but the caller's text is repaired so that later messages show one backslash.
void RepairDriveRoot(char *path) {
  if (strlen(path) >= 4 && path[1] == ':' && path[2] == '\\' && path[3] == '\\')
    memmove(path + 3, path + 4, strlen(path + 4) + 1);
}
}  // namespace

int32_t FileOpen(char *path, int flags, int /*mode: permissions have no meaning here*/) {
  DWORD access = GENERIC_READ | GENERIC_WRITE, creation = OPEN_ALWAYS;
  if (flags == kOpenRead) {
    access = GENERIC_READ;
    creation = OPEN_EXISTING;
  } else if (flags == kOpenWrite) {
    access = GENERIC_WRITE;
    creation = CREATE_ALWAYS;
  }
  // _O_BINARY alone (0x8000) is none of the recognised values: read-write, open always. The
  // file-time restore of expanded files relies on that write access.
  if (flags & (kOpenCreate | kOpenTruncate)) creation = CREATE_ALWAYS;
  if (flags & kOpenExclusive) creation = CREATE_NEW;
  RepairDriveRoot(path);
  HANDLE file = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, creation,
                            FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) {
    NoteFailure(path);  // named by the message the run ends with
    return kNoFile;
  }
  return (int32_t)(INT_PTR)file;
}

uint32_t FileRead(int32_t handle, void *buffer, uint32_t count) {
  DWORD done = 0;
  if (!ReadFile(AsHandle(handle), buffer, count, &done, 0)) return 0;
  return done;
}

uint32_t FileWrite(int32_t handle, const void *buffer, uint32_t count) {
  DWORD done = 0;
  if (!WriteFile(AsHandle(handle), buffer, count, &done, 0)) return 0;
  return done;
}

int FileClose(int32_t handle) { return CloseHandle(AsHandle(handle)); }

uint32_t FileSeek(int32_t handle, int32_t distance, int origin) {
  return SetFilePointer(AsHandle(handle), distance, 0, (DWORD)origin);
}

void *MemAlloc(uint32_t size) { return malloc(size); }

void MemFree(void *block) { free(block); }
