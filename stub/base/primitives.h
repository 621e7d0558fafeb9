// File, folder and path primitives over the Win32 file calls. Handles are signed 32-bit with -1
// for none; the open-flag values are the C runtime's (_O_RDONLY, _O_CREAT ...), so the same seven
// memory and I/O operations can be handed to the cabinet reader unchanged.
#ifndef SATCHEL_STUB_BASE_PRIMITIVES_H
#define SATCHEL_STUB_BASE_PRIMITIVES_H

#include <stdint.h>

constexpr int kOpenRead = 0;           // _O_RDONLY
constexpr int kOpenWrite = 1;          // _O_WRONLY
constexpr int kOpenReadWrite = 2;      // _O_RDWR
constexpr int kOpenCreate = 0x100;     // _O_CREAT
constexpr int kOpenTruncate = 0x200;   // _O_TRUNC
constexpr int kOpenExclusive = 0x400;  // _O_EXCL: with kOpenCreate, only a file that is not there
constexpr int kOpenBinary = 0x8000;    // _O_BINARY
constexpr int32_t kNoFile = -1;
constexpr uint32_t kAttributeFolder = 0x10;

// A file the system refuses is noted (NoteFailure): the message the run ends with names it.
int32_t FileOpen(char *path, int flags, int mode);
uint32_t FileRead(int32_t handle, void *buffer, uint32_t count);
uint32_t FileWrite(int32_t handle, const void *buffer, uint32_t count);
int FileClose(int32_t handle);
uint32_t FileSeek(int32_t handle, int32_t distance, int origin);
void *MemAlloc(uint32_t size);
void MemFree(void *block);

// 0 made or already there, 7 access to the folder itself refused, 1 any other failure.
int MakeFolderPath(const char *path);
int ParentFolder(char *out, const char *path);
void AddBackslash(char *text);
uint32_t StripBackslash(char *text);
void CollapseRuns(const char *source, char *destination, char c);
int PathExists(const char *path, uint32_t mask);
// Whether the file or folder at path, whose own attributes are given, is a link: a reparse point
// that leads elsewhere (a symbolic link, a junction, a mount point, or a tag of no known kind).
// OneDrive's placeholders and synced folders, deduplicated and compressed files are reparse
// points too, and are the file or folder itself (format/reparse_tag.h).
bool IsLinkAt(const char *path, uint32_t attributes);
uint32_t DriveFreeBytes(const char *root);
// The bytes of the drive of root that this user may use (quotas included), and when clusterBytes
// is not null the size of its clusters; false when the drive cannot be asked (it does not exist,
// or holds no medium).
bool DriveFreeSpace(const char *root, uint64_t *free, uint32_t *clusterBytes);
uint32_t OwnPath(char *buffer, uint32_t size);

#endif
