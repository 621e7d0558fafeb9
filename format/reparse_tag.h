// Which reparse points are links. Windows marks a file or folder as a reparse point for many
// reasons, and the tag says which. Symbolic links, junctions and mount points lead to another
// place: their tags are "name surrogates" (the bit IsReparseTagNameSurrogate tests). OneDrive and
// other cloud filters mark their placeholders and synced folders, data deduplication its
// optimised files, WOF the compressed system files, hierarchical storage its archived ones: those
// are the file or folder itself, and an install below OneDrive's Documents meets them. A tag
// this program does not know is taken for a link, since where it leads is not known; so is tag 0,
// which Wine reports for its Unix symbolic links to folders.
// Plain C++ without <windows.h>, for the stub, the companion and satchel.exe alike.
#ifndef SATCHEL_FORMAT_REPARSE_TAG_H
#define SATCHEL_FORMAT_REPARSE_TAG_H

#include <stdint.h>

constexpr uint32_t kReparseTagNameSurrogate = 0x20000000;
// IO_REPARSE_TAG_CLOUD and CLOUD_1 .. CLOUD_F: the four bits of 0x0000F000 vary.
constexpr uint32_t kReparseTagCloudMask = 0xFFFF0FFF, kReparseTagCloud = 0x9000001A;

inline bool IsLinkReparseTag(uint32_t tag) {
  if (tag & kReparseTagNameSurrogate) return true;
  if ((tag & kReparseTagCloudMask) == kReparseTagCloud) return false;
  switch (tag) {
    case 0xC0000004:  // IO_REPARSE_TAG_HSM
    case 0x80000006:  // IO_REPARSE_TAG_HSM2
    case 0x80000007:  // IO_REPARSE_TAG_SIS, single-instance storage
    case 0x80000012:  // IO_REPARSE_TAG_DFSR, DFS replication
    case 0x80000013:  // IO_REPARSE_TAG_DEDUP
    case 0x80000015:  // IO_REPARSE_TAG_FILE_PLACEHOLDER, OneDrive of Windows 8.1
    case 0x80000017:  // IO_REPARSE_TAG_WOF, compressed system files (compact.exe, WIMBoot)
    case 0x9000001C:  // IO_REPARSE_TAG_PROJFS, projected file systems
    case 0x8000001E:  // IO_REPARSE_TAG_STORAGE_SYNC, Azure File Sync's cloud tiering
    case 0x80000021:  // IO_REPARSE_TAG_ONEDRIVE
      return false;
    default:
      return true;
  }
}

#endif
