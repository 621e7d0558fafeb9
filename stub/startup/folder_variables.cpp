// The six well-known folders that a package's target folder may name as %1% .. %6%.
#include <windows.h>
#include <string.h>

#include "extract/primitives.h"
#include "run_state.h"
#include "startup.h"
#include "text_copy.h"

namespace {
// %1% and %2%: the Program Files and Common Files folders as Windows records them. A 32-bit
// program on 64-bit Windows reads the 32-bit view, which names "Program Files (x86)".
const char kFolderKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
const char kFolderValue1[] = "ProgramFilesDir";
const char kFolderValue2[] = "CommonFilesDir";
const char kWindowsSubfolder[] = "\\ShellNew";  // %5%, nine characters
const char kTempFallback[] = "\\Temp";          // under the Windows folder when TEMP is unusable

char *TextOf(const char *text) { return CopyText(text, (uint32_t)strlen(text)); }

char *RegistryFolder(HKEY key, const char *name) {
  char *buffer = runState.scratchText;
  DWORD type = 0, size = kPathSize - 1;
  if (RegQueryValueExA(key, name, 0, &type, (BYTE *)buffer, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return TextOf("");
  buffer[size < kPathSize ? size : kPathSize - 1] = 0;  // the value need not be terminated
  return TextOf(buffer);
}

// A folder of at most 259 characters followed by a short suffix: scratchText has room for both.
char *Joined(const char *folder, const char *suffix) {
  char *buffer = runState.scratchText;
  lstrcpynA(buffer, folder ? folder : "", kPathSize);
  strcat(buffer, suffix);
  return TextOf(buffer);
}
}  // namespace

void LoadFolderVariables(void) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFolderKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    folderVariables.registryFolder1 = RegistryFolder(key, kFolderValue1);
    folderVariables.registryFolder2 = RegistryFolder(key, kFolderValue2);
    RegCloseKey(key);
  }
  char *buffer = runState.scratchText;
  UINT n = GetWindowsDirectoryA(buffer, kPathSize);
  buffer[n < kPathSize ? n : 0] = 0;
  folderVariables.windowsFolder = TextOf(buffer);
  folderVariables.windowsSubfolder = Joined(folderVariables.windowsFolder, kWindowsSubfolder);
  n = GetSystemDirectoryA(buffer, kPathSize);
  buffer[n < kPathSize ? n : 0] = 0;
  folderVariables.systemFolder = TextOf(buffer);

  n = GetTempPathA(kPathSize, buffer);
  buffer[n < kPathSize ? n : 0] = 0;
  StripBackslash(buffer);
  if (buffer[0] && PathExists(buffer, kAttributeFolder)) {
    folderVariables.tempFolder = TextOf(buffer);
    return;
  }
  folderVariables.tempFolder = Joined(folderVariables.windowsFolder, kTempFallback);
  if (folderVariables.tempFolder) MakeFolderPath(folderVariables.tempFolder);
}

void ReleaseFolderVariables(void) {
  static char **const all[] = {&folderVariables.registryFolder1, &folderVariables.registryFolder2,
                  &folderVariables.windowsFolder, &folderVariables.systemFolder,
                  &folderVariables.windowsSubfolder, &folderVariables.tempFolder};
  for (char **variable : all) {
    MemFree(*variable);
    *variable = 0;
  }
}

namespace {
const char *VariableText(int digit) {
  const char *values[] = {0, folderVariables.registryFolder1, folderVariables.registryFolder2,
                          folderVariables.windowsFolder, folderVariables.systemFolder,
                          folderVariables.windowsSubfolder, folderVariables.tempFolder};
  return (digit >= 1 && digit <= 6) ? values[digit] : 0;
}

// Appends text to output, which holds at most kPathSize - 1 characters: a longer target folder
// is cut there, never split inside a double-byte character.
void Append(char *output, size_t *length, const char *text, size_t n) {
  for (size_t i = 0; i < n && *length < kPathSize - 1; i++) {
    bool lead = IsDBCSLeadByte((BYTE)text[i]) && i + 1 < n;
    if (lead && *length + 2 > kPathSize - 1) break;
    output[(*length)++] = text[i];
    if (lead) output[(*length)++] = text[++i];
  }
  output[*length] = 0;
}

// Halves every run of backslashes: "C:\\" joined with "\Sub" gives one separator. Double-byte
// characters are stepped over whole, since their trail byte may be 0x5C.
void HalveBackslashRuns(char *text) {
  for (size_t i = 0; text[i]; i++) {
    if (IsDBCSLeadByte((BYTE)text[i]) && text[i + 1]) {
      i++;
      continue;
    }
    if (text[i] == '\\' && text[i + 1] == '\\') memmove(text + i, text + i + 1, strlen(text + i));
  }
}
}  // namespace

void ExpandFolderVariables(const char *source, char *output) {
  size_t length = 0;
  output[0] = 0;
  for (const char *p = source; *p;) {
    if (*p != '%') {
      size_t n = (IsDBCSLeadByte((BYTE)*p) && p[1]) ? 2 : 1;
      Append(output, &length, p, n);
      p += n;
      continue;
    }
    p++;  // the percent sign itself is never copied
    if (*p < '0' || *p > '9') continue;
    const char *value = VariableText(*p - '0');
    if (value) Append(output, &length, value, strlen(value));
    p++;
    if (*p == '%') p++;
  }
  HalveBackslashRuns(output);
}
