// Folder and path operations: paths are ANSI texts of at most MAX_PATH bytes.
#include <windows.h>
#include <string.h>

#include "primitives.h"
#include "reparse_tag.h"
#include "run_state.h"

int MakeFolderPath(const char *path) {
  if (CreateDirectoryA(path, 0)) return 0;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return 0;
  if (error == ERROR_ACCESS_DENIED) return 7;
  // Only a refusal of the folder itself is reported as 7; anything further up is 1.
  char parent[kPathSize];
  if (ParentFolder(parent, path) != 1) return 1;
  if (MakeFolderPath(parent) != 0) return 1;
  if (CreateDirectoryA(path, 0) || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
  return 1;
}

// The last separator, found character by character so that the trail byte of a double-byte
// character (0x5C in code page 932) is never taken for a backslash.
static const char *LastSeparator(const char *path) {
  const char *last = 0;
  for (const char *p = path; *p; p++) {
    if (IsDBCSLeadByte((BYTE)*p) && p[1]) {
      p++;
      continue;
    }
    if (*p == '\\' || *p == '/') last = p;
  }
  return last;
}

int ParentFolder(char *out, const char *path) {
  const char *cut = LastSeparator(path);
  if (!cut) return 0;
  size_t at = (size_t)(cut - path);
  if (at >= kPathSize) return 0;  // no parent fits the caller's buffer
  memcpy(out, path, at);
  out[at] = 0;
  return (at > 0 && path[at - 1] == ':') ? 0 : 1;
}

void AddBackslash(char *text) {
  // Walked from the start: only there is it known which bytes begin characters. In code page 932
  // a trail byte may be 0x5C and may also hold a lead-byte value, so the byte before the last
  // says nothing (C:\亜\ is 43 3A 5C 88 9F 5C: 9F is a trail byte and the final 5C a separator).
  size_t n = 0;
  bool separator = false;
  while (text[n]) {
    if (IsDBCSLeadByte((BYTE)text[n]) && text[n + 1]) {
      n += 2;
      separator = false;
    } else {
      separator = text[n++] == '\\';
    }
  }
  if (separator) return;
  text[n] = '\\';
  text[n + 1] = 0;
}

uint32_t StripBackslash(char *text) {
  size_t n = strlen(text);
  if (n > 0 && text[n - 1] == '\\') text[n - 1] = 0;
  return (uint32_t)n;
}

void CollapseRuns(const char *source, char *destination, char c) {
  // Walks characters, not bytes: under a double-byte code page a trail byte may equal c (0x5C in
  // code page 932), and a separator after such a character must not be taken for a run.
  size_t out = 0;
  bool previousWasC = false;
  for (size_t in = 0; source[in];) {
    if (IsDBCSLeadByte((BYTE)source[in]) && source[in + 1]) {
      destination[out++] = source[in++];
      destination[out++] = source[in++];
      previousWasC = false;
      continue;
    }
    char ch = source[in++];
    if (ch == c && previousWasC) continue;
    previousWasC = ch == c;
    destination[out++] = ch;
  }
  destination[out] = 0;
}

int PathExists(const char *path, uint32_t mask) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  if (mask == 0) return 1;
  return (found.dwFileAttributes & mask) ? 1 : 0;
}

bool IsLinkAt(const char *path, uint32_t attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // The tag of a reparse point comes with the folder's entry (dwReserved0); one that cannot be
  // read is taken for a link.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         IsLinkReparseTag(found.dwReserved0);
}

uint32_t DriveFreeBytes(const char *root) {
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
    return 0;
  unsigned long long bytes =
      (unsigned long long)freeClusters * sectorsPerCluster * (unsigned long long)bytesPerSector;
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)bytes;
}

bool DriveFreeSpace(const char *root, uint64_t *free, uint32_t *clusterBytes) {
  // The Ex form: the older query reports at most 2 GB, and this one counts quotas too.
  ULARGE_INTEGER available, total, all;
  if (!GetDiskFreeSpaceExA(root, &available, &total, &all)) return false;
  *free = available.QuadPart;
  if (clusterBytes) {
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
    *clusterBytes = 64u << 10;  // the largest cluster there is, when the volume does not say
    if (GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
      *clusterBytes = sectorsPerCluster * bytesPerSector;
  }
  return true;
}

uint32_t OwnPath(char *buffer, uint32_t size) { return GetModuleFileNameA(0, buffer, size); }
