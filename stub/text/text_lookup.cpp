#include <windows.h>

#include "base/run_state.h"
#include "base/system_error.h"
#include "text.h"

int LookupText(const char *section, int key, char *destination, uint32_t capacity) {
  if (!runState.languageFilePath) return 0;
  char keyText[8];
  FormatText(keyText, sizeof keyText, KEY_PATTERN, key);
  return (int)GetPrivateProfileStringA(section, keyText, "", destination, capacity,
                                       runState.languageFilePath);
}

void LookupOrLoad(const char *section, int key, int number, char *text, uint32_t capacity) {
  if (LookupText(section, key, text, capacity) == 0)
    LoadStringA(runState.moduleInstance, (UINT)number, text, (int)capacity);
}

int ShowMessage(HWND owner, int textNumber, int captionNumber, UINT style) {
  if (runState.silent) {
    ForgetFailure();
    return 0;
  }
  char text[512] = "", caption[50] = "";
  if (runState.languageFilePath) {
    // A language file replaces the built-in texts whole: a missing key stays empty.
    LookupText(SECTION_MESSAGES, textNumber, text, sizeof text);
    LookupText(SECTION_CAPTIONS, captionNumber, caption, sizeof caption);
  } else {
    int resource = textNumber == kTextErrorCaption ? kTextExtensionLoadMessage : textNumber;
    LoadStringA(runState.moduleInstance, (UINT)resource, text, sizeof text);
    LoadStringA(runState.moduleInstance, (UINT)captionNumber, caption, sizeof caption);
  }
  // Shown wide, so that the file or folder it names keeps its own script. The texts are in the
  // system's code page, which is the one MessageBoxA would read them in.
  WCHAR wideText[512 + kPathSize + 260], wideCaption[50];
  MultiByteToWideChar(CP_ACP, 0, text, -1, wideText, 512);
  MultiByteToWideChar(CP_ACP, 0, caption, -1, wideCaption, 50);
  AppendFailure(wideText, sizeof wideText / sizeof *wideText);
  return MessageBoxW(owner, wideText, wideCaption, style);
}

const void *LoadCustomResource(int number) {
  HRSRC found =
      FindResourceA(runState.moduleInstance, MAKEINTRESOURCEA(number), SUMMARY_RESOURCE_TYPE);
  if (!found) return 0;
  HGLOBAL loaded = LoadResource(runState.moduleInstance, found);
  return loaded ? LockResource(loaded) : 0;
}
