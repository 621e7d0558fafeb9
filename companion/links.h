// Links and junctions, told apart from the reparse points that are no links: OneDrive's
// placeholders and synced folders, deduplicated and compressed files are the file or folder
// itself, and an install below a OneDrive-backed Documents or desktop is made of them
// (format/reparse_tag.h). Each is given the attributes of the file or folder itself, not
// followed; without FILE_ATTRIBUTE_REPARSE_POINT it is no link.
#ifndef SATCHEL_COMPANION_LINKS_H
#define SATCHEL_COMPANION_LINKS_H

#include <windows.h>

// Whether the file or folder at path is a link (its tag read from its folder's entry).
bool IsLinkAt(const wchar_t *path, DWORD attributes);

// Whether the file or folder open as handle (opened on itself, FILE_FLAG_OPEN_REPARSE_POINT,
// with FILE_READ_ATTRIBUTES) is a link.
bool IsLinkOpen(HANDLE handle, DWORD attributes);

#endif
