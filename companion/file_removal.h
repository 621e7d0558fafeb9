// Removes the files of the install list from the install folder: each only when it is still the
// file that was installed (its size and CRC-32 as listed), never through a link or junction, and
// never anything the list does not name. Then the list's folders that are left empty.
#ifndef SATCHEL_COMPANION_FILE_REMOVAL_H
#define SATCHEL_COMPANION_FILE_REMOVAL_H

#include "install_list.h"

struct RemovalReport {
  unsigned removed = 0;
  // Files the person changed (or replaced by a folder or a link), kept; and files that are there
  // as installed but could not be removed (in use, no rights). Their names, one a line.
  unsigned kept = 0, failed = 0;
  GrowingText keptNames, failedNames;
};

// Removes the listed files of folder and counts each in report.
void RemoveListedFiles(const InstallList &list, const wchar_t *folder, RemovalReport *report);

// Removes the folders that the listed names pass through and that are now empty, deepest first.
void RemoveEmptyFolders(const InstallList &list, const wchar_t *folder);

#endif
