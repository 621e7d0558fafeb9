// Start-up, the run sequence and the package reader.
#ifndef SATCHEL_STUB_STARTUP_STARTUP_H
#define SATCHEL_STUB_STARTUP_STARTUP_H

#include <windows.h>
#include <stdint.h>

int32_t StartUp(HINSTANCE instance, const char *commandLine, int showCommand);
int32_t RunPackage(void);
int32_t CleanUp(void);
int32_t ParseCommandLine(const char *commandLine);
void PumpMessages(int seconds);
const char *SystemErrorText(void);

int32_t ReadPackageSettings(const char *path);
int32_t ParseSettings(const uint8_t *block, uint32_t length);
void ReleaseSettings(void);

void LoadFolderVariables(void);
void ExpandFolderVariables(const char *source, char *output);
void ReleaseFolderVariables(void);

// Library search limited to the system folder, before any library is loaded.
void RestrictDllSearch(void);
HMODULE LoadSystemLibrary(const char *name);

#endif
