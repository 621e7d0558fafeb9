// The destination page's checks of the folder text, and its folder browser.
#ifndef SATCHEL_STUB_WIZARD_FOLDER_TEXT_H
#define SATCHEL_STUB_WIZARD_FOLDER_TEXT_H

#include <windows.h>

// Results of CheckFolderText.
constexpr int kFolderMissing = -2;  // no such path, and not a drive form
constexpr int kDriveMissing = -1;   // a drive form whose root does not exist
constexpr int kDriveThere = 1;      // a drive form whose root exists
constexpr int kPathThere = 2;       // a folder or a file of that name exists

// Tests the text without the white space around it; a text of 2 or 3 characters with a colon
// second is a drive form. The text itself is not changed.
int CheckFolderText(const char *text);
// A path from a drive's root ("C:\..." or the drive form "C:") or a share ("\\server\...").
bool IsFullPath(const char *text);
// Whether the package's longest name fits below the folder (not empty) in a path.
bool FolderFits(const char *folder);
// The six white-space characters; bytes of 0x80 and above never are, in any code page.
bool IsBlank(char c);
void TrimLeadingSpace(char *text);
void TrimTrailingSpace(char *text);
// The system's folder browser; a chosen folder's path goes into the page's control. Nonzero
// when a folder was chosen.
int BrowseForFolder(HWND page, int control);

#endif
