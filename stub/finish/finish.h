#ifndef SATCHEL_STUB_FINISH_FINISH_H
#define SATCHEL_STUB_FINISH_FINISH_H

#include <windows.h>
#include <stdint.h>

// The run's clean-up (the run sequence's CleanUp), which a shutdown or log-off runs at once.
typedef int32_t (*CleanUpProc)(void);

// 0, or 12 when it cannot be started. While a program started here runs, a shutdown or log-off
// runs cleanUp.
int32_t LaunchFollowUp(CleanUpProc cleanUp);
// True when the text from the last dot of path on is one of the program extensions.
bool IsProgramFile(const char *path);

// How a working folder is removed: everything, each file held for a moment by a scanner tried
// again; everything not held now, without waiting (the pass before the extension's EndHook, while
// the library and the run's hold stay); or a folder only when no live run holds it (the sweep).
enum RemovalMode { kRemoveAll, kRemoveAllNotHeld, kRemoveUnheldFolder };
// Removes a working folder (a path that ends with a backslash and carries the marker) with all
// it holds that the system reaches inside it, through no link; anything else is left alone, and
// so is the folder when something stays in it.
int32_t RemoveWorkingFolder(const char *folder, RemovalMode mode = kRemoveAll);
bool HasWorkingFolderMarker(const char *path);
// Removes the working folders in TEMP that runs ended without their clean-up left, never one
// that a live run holds.
void RemoveStaleWorkingFolders(void);
// Deletes a file or an empty folder when the system next starts.
void DeleteAtNextStart(const char *path);
// The shutdown watcher's dialog procedure, whose creation parameter is the clean-up: when the
// session really ends (WM_ENDSESSION with TRUE) the clean-up runs at once.
INT_PTR CALLBACK ShutdownWatcherProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
