// Start-up, the run sequence and the package reader.
#ifndef SATCHEL_STUB_STARTUP_STARTUP_H
#define SATCHEL_STUB_STARTUP_STARTUP_H

#include <windows.h>
#include <stdint.h>

int32_t StartUp(HINSTANCE instance, const char *commandLine, int showCommand);
int32_t RunPackage(void);
int32_t CleanUp(void);
// Reads the switches into RunState; kCodeNoDestination for a folder switch to a package without a
// target folder.
int32_t ParseCommandLine(const char *commandLine);
// The folder of the command line, checked and made the target folder, in a run without the
// destination page: kCodeFolderNotFull, kCodeFolderTooLong, or 0 (also when none was given).
int32_t TakeCommandFolder(void);

// Reads the settings from the package's own file; ReadSettingsFrom reads them from an open file.
int32_t ReadPackageSettings(void);
int32_t ReadSettingsFrom(int32_t file);
int32_t ParseSettings(const uint8_t *block, uint32_t length);
void ReleaseSettings(void);

// kCodeTempFolderName when the temporary folder has no ANSI name that names it.
int32_t LoadFolderVariables(void);
// A registry value naming a folder, as a new text: empty when it is unreadable or longer than 259.
char *ReadFolderValue(HKEY key, const char *name);
// An ANSI name of a wide path in out (260 bytes): the path itself when the ANSI code page holds
// it whole, else its short form; kCodeTempFolderName (out empty) when neither names it.
int32_t AnsiFolderName(const WCHAR *path, char *out);
void ExpandFolderVariables(const char *source, char *output);
void ReleaseFolderVariables(void);

#endif
