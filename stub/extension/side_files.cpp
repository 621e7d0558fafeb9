// Unpacking of the side files is not built yet: the records are recognised and reported as not
// unpacked, so a package that needs its extension library or welcome text stops with its code
// instead of running without them. The language file is optional; the built-in texts serve.
#include "extension.h"

int32_t LoadExtensionLibrary(const uint8_t *, uint32_t) { return 1; }

int32_t LoadLanguageFile(const uint8_t *, uint32_t) { return 0; }

int32_t LoadWelcomeText(const uint8_t *, uint32_t) { return -1; }
