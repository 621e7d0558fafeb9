// Side files carried in the settings block (extension library, language file, welcome text) and
// the extension library's three hooks.
#ifndef SATCHEL_STUB_EXTENSION_EXTENSION_H
#define SATCHEL_STUB_EXTENSION_EXTENSION_H

#include <windows.h>
#include <stdint.h>

// Expands data into the open file destination (staged in the working folder): the expanded size,
// or a negative value (an LZ error, or -1 when the data cannot be staged).
int32_t ExpandSideFile(HANDLE destination, const uint8_t *data, uint32_t length);
int32_t LoadExtensionLibrary(const uint8_t *data, uint32_t length);  // 0 loaded, 1 not
int32_t LoadLanguageFile(const uint8_t *data, uint32_t length);      // always 0
int32_t LoadWelcomeText(const uint8_t *data, uint32_t length);       // 0, or -1 when not unpacked
int32_t ResolveHooks(uint8_t mask);                                  // 0, or 48 when one is missing
int32_t UnloadExtensionLibrary(void);                                // always 0

#endif
