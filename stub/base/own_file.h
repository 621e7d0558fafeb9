#ifndef SATCHEL_STUB_BASE_OWN_FILE_H
#define SATCHEL_STUB_BASE_OWN_FILE_H

#include <stdint.h>

// The package's own file, opened read-only by its wide name, for FileRead, FileSeek and
// FileClose; kNoFile after a box that names it. A name the system had to cut is never opened.
int32_t OpenOwnFile(void);
// The same with a name buffer of `capacity` wide characters (OpenOwnFile uses the longest).
int32_t OpenModuleFile(uint32_t capacity);

#endif
