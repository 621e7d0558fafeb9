// The two run-wide records of the stub, and the folder variables made at start-up. Everything runs
// on the one user-interface thread, so these are plain globals without locks.
#ifndef SATCHEL_STUB_BASE_RUN_STATE_H
#define SATCHEL_STUB_BASE_RUN_STATE_H

#include <windows.h>
#include <stdint.h>

constexpr uint32_t kPathSize = MAX_PATH;  // every path buffer, terminator included
constexpr uint32_t kScratchSize = 290;
constexpr uint32_t kPasswordSize = 128;

// Codes of the steps; a positive code is also the number of the text that explains it.
enum Code : int32_t {
  kOk = 0,
  kVetoed = -1,   // StartHook said no, or the welcome text did not unpack
  kNoRoom = -10,  // direct install run stopped at the free-space check
  kCodeExtensionLoad = 1,
  kCodeCopyFailed = 2,
  kCodeOwnFile = 3,
  kCodePackageRead = 5,
  kCodeSegmentCreate = 6,
  kCodeTempFolderName = 8,  // the temporary folder has no ANSI name, long or short
  kCodeReaderSetup = 9,
  kCodeSegmentMissing = 10,
  kCodeFollowUp = 12,
  kCodeNoData = 13,
  kCodeBadBlock = 14,
  kCodeFileTooLarge = 34,
  kCodeWrongPassword = 35,
  kCodeNoMemory = 38,
  kCodeHookMissing = 48,
  // The folder of the D= switch leaves too little room for the package's names, is no full
  // path, or is given to a package that has no target folder.
  kCodeFolderTooLong = 53,
  kCodeFolderNotFull = 54,
  kCodeNoDestination = 87,
  kCodeReaderBase = 300,   // 300 + the cabinet reader's error number
  kCodePartialFile = 307,  // a file continues from a cabinet that is not expanded first
  kCodeFolderLink = 313,   // a folder below the target folder is a link or junction
};

struct PackageSettings {
  // Text records (none when absent). TargetFolder is expanded into RunState.chosenFolder.
  char *startQuestion, *infoText, *title, *runCommand, *runArguments, *passwordDigest;
  char *keepFolders;
  char *summaryDetail1, *summaryDetail2, *summaryDetail3, *summaryDetail4, *summaryDetail5,
      *summaryDetail6;
  char *welcomeText;  // the expanded WelcomeText side file
  // Byte records.
  uint8_t runShowMode, optionFlags, versionNumber, summaryChoice, extensionHooks;
  // Segment table.
  uint32_t segmentCount;
  uint32_t *segmentSizes;
  uint32_t segmentBytes;   // sum of the sizes, wrapping at 32 bits
  uint32_t segmentOffset;  // file offset of segment 1
  uint32_t expectedDigest;
};

typedef int(__cdecl *StartHookProc)(void);
typedef int(__cdecl *FileHookProc)(char *path);
typedef int(__cdecl *EndHookProc)(void);

struct RunState {
  HINSTANCE moduleInstance;
  char *scratchText;  // shared by every composed text; each user overwrites it
  HMODULE richEditLibrary;
  int32_t lastResult;
  int silent;
  int overwriteMode;     // 0 ask, 1 never, 2 always
  char *extraArguments;  // text after the A switch (may be empty), or none
  int cancelled;
  uint32_t filesDone;
  char *password;
  char *workingFolder;  // ends with a backslash once made; empty means there is none
  char *targetFolder, *driveRoot;
  char *chosenFolder;  // expanded TargetFolder, or none
  // The folder of the D= switch, trimmed but not yet checked, or none.
  char *commandFolder;
  int copyFailed;
  int segmentsCopied;  // the segment copy began: the clean-up waits for the run's programs
  int32_t expandError;
  int noFollowUp;
  HWND progressDialog;
  uint32_t pageMask;  // 1 welcome, 2 password, 4 information, 8 destination
  char *languageFilePath;
  HMODULE extensionLibrary;
  HANDLE extensionFile;  // holds the library's file against writers while it is loaded
  StartHookProc startHook;
  FileHookProc fileHook;
  EndHookProc endHook;
  int shuttingDown;
  int cleanedUp;  // the clean-up runs at most once per process
};

// The seven well-known folders %1% .. %7% (none when missing).
struct FolderVariables {
  char *registryFolder1, *registryFolder2, *windowsFolder, *systemFolder, *windowsSubfolder,
      *tempFolder, *localPrograms;
};

extern PackageSettings packageSettings;
extern RunState runState;
extern FolderVariables folderVariables;

#endif
