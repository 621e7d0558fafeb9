#include <windows.h>

#include "base/run_state.h"
#include "text.h"

int LookupText(const char *section, int key, char *destination, uint32_t capacity) {
  if (!runState.languageFilePath) return 0;
  char keyText[8];
  FormatText(keyText, sizeof keyText, KEY_PATTERN, key);
  return (int)GetPrivateProfileStringA(section, keyText, "", destination, capacity,
                                       runState.languageFilePath);
}

int ShowMessage(HWND owner, int textNumber, int captionNumber, UINT style) {
  if (runState.silent) return 0;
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
  return MessageBoxA(owner, text, caption, style);
}

const void *LoadCustomResource(int number) {
  HRSRC found =
      FindResourceA(runState.moduleInstance, MAKEINTRESOURCEA(number), SUMMARY_RESOURCE_TYPE);
  if (!found) return 0;
  HGLOBAL loaded = LoadResource(runState.moduleInstance, found);
  return loaded ? LockResource(loaded) : 0;
}
