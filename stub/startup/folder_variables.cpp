// The seven well-known folders that a package's target folder may name as %1% .. %7%.
#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include "base/ansi_form.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "startup.h"
#include "text_copy.h"

namespace {
// %1% and %2%: the Program Files and Common Files folders as Windows records them. A 32-bit
// program on 64-bit Windows reads the 32-bit view, which names "Program Files (x86)".
const char kFolderKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
const char kFolderValue1[] = "ProgramFilesDir";
const char kFolderValue2[] = "CommonFilesDir";
const char kWindowsSubfolder[] = "\\ShellNew";   // %5%, nine characters
const char kTempFallback[] = "\\Temp";           // under the Windows folder when TEMP is unusable
const char kProgramsSubfolder[] = "\\Programs";  // %7%: under the local application data

char *TextOf(const char *text) { return CopyText(text, (uint32_t)strlen(text)); }

// The ANSI form of a wide path in out (kPathSize bytes), if it names the same path: no character
// replaced, none mapped to a look-alike, nothing cut.
bool AnsiPath(const WCHAR *path, char *out) {
  if (AnsiForm(path, -1, out, kPathSize)) return true;
  out[0] = 0;
  return false;
}

// The temporary folder without its final backslash, or empty when the system names no usable
// folder (the caller then falls back).
int32_t TempFolder(char *out) {
  WCHAR path[kPathSize + 2];
  out[0] = 0;
  DWORD n = GetTempPathW(kPathSize + 2, path);
  if (n == 0 || n >= kPathSize + 2) return kOk;  // none, or longer than the system's own limit
  if (path[n - 1] == L'\\') path[--n] = 0;
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return kOk;
  return AnsiFolderName(path, out);
}

// A folder of at most 259 characters followed by a short suffix: scratchText has room for both.
char *Joined(const char *folder, const char *suffix) {
  char *buffer = runState.scratchText;
  lstrcpynA(buffer, folder ? folder : "", kPathSize);
  strcat(buffer, suffix);
  return TextOf(buffer);
}
}  // namespace

char *ReadFolderValue(HKEY key, const char *name) {
  char *buffer = runState.scratchText;  // 290 bytes: room for a value of 260 and a terminator
  DWORD type = 0, size = kPathSize;
  if (RegQueryValueExA(key, name, 0, &type, (BYTE *)buffer, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return TextOf("");
  buffer[size] = 0;  // the value need not be terminated
  // 259 characters and a terminator fill the 260 bytes; a longer folder is not cut to another one.
  return TextOf(strlen(buffer) < kPathSize ? buffer : "");
}

int32_t AnsiFolderName(const WCHAR *path, char *out) {
  if (AnsiPath(path, out)) return kOk;
  // The short form keeps only characters of the ANSI code page where the volume makes short names.
  WCHAR shortPath[kPathSize + 2];
  DWORD n = GetShortPathNameW(path, shortPath, kPathSize + 2);
  if (n != 0 && n < kPathSize + 2 && AnsiPath(shortPath, out)) return kOk;
  return kCodeTempFolderName;
}

int32_t LoadFolderVariables(void) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFolderKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    folderVariables.registryFolder1 = ReadFolderValue(key, kFolderValue1);
    folderVariables.registryFolder2 = ReadFolderValue(key, kFolderValue2);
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

  // %7%: the user's own programs folder, which a package installs into without administrator
  // rights; left out (expanding to nothing) where the system names no local application data.
  WCHAR local[kPathSize];
  char localAnsi[kPathSize];
  if (SHGetFolderPathW(0, CSIDL_LOCAL_APPDATA, 0, SHGFP_TYPE_CURRENT, local) == S_OK &&
      AnsiFolderName(local, localAnsi) == kOk)
    folderVariables.localPrograms = Joined(localAnsi, kProgramsSubfolder);

  int32_t result = TempFolder(buffer);
  if (result != kOk || buffer[0]) {
    folderVariables.tempFolder = TextOf(buffer);
    return result;
  }
  folderVariables.tempFolder = Joined(folderVariables.windowsFolder, kTempFallback);
  if (folderVariables.tempFolder) MakeFolderPath(folderVariables.tempFolder);
  return kOk;
}

void ReleaseFolderVariables(void) {
  static char **const all[] = {&folderVariables.registryFolder1,  &folderVariables.registryFolder2,
                               &folderVariables.windowsFolder,    &folderVariables.systemFolder,
                               &folderVariables.windowsSubfolder, &folderVariables.tempFolder,
                               &folderVariables.localPrograms};
  for (char **variable : all) {
    MemFree(*variable);
    *variable = 0;
  }
}

namespace {
const char *VariableText(int digit) {
  const char *values[] = {0,
                          folderVariables.registryFolder1,
                          folderVariables.registryFolder2,
                          folderVariables.windowsFolder,
                          folderVariables.systemFolder,
                          folderVariables.windowsSubfolder,
                          folderVariables.tempFolder,
                          folderVariables.localPrograms};
  return (digit >= 1 && digit <= 7) ? values[digit] : 0;
}

// Appends text to output, which holds at most kPathSize - 1 characters. The first character
// that does not fit ends the expansion: a longer target folder is cut there, never inside a
// double-byte character, and nothing after the cut is appended. Returns false once cut.
bool Append(char *output, size_t *length, const char *text, size_t n) {
  for (size_t i = 0; i < n; i++) {
    size_t size = (IsDBCSLeadByte((BYTE)text[i]) && i + 1 < n) ? 2 : 1;
    if (*length + size > kPathSize - 1) return false;
    output[(*length)++] = text[i];
    if (size == 2) output[(*length)++] = text[++i];
  }
  return true;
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
  bool room = true;
  for (const char *p = source; *p && room;) {
    if (*p != '%') {
      size_t n = (IsDBCSLeadByte((BYTE)*p) && p[1]) ? 2 : 1;
      room = Append(output, &length, p, n);
      p += n;
      continue;
    }
    p++;  // the percent sign itself is never copied
    if (*p < '0' || *p > '9') continue;
    const char *value = VariableText(*p - '0');
    if (value) room = Append(output, &length, value, strlen(value));
    p++;
    if (*p == '%') p++;
  }
  output[length] = 0;
  HalveBackslashRuns(output);
}
