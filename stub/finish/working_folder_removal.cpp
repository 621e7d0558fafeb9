// No working folder is made yet (the extraction engine is not built), so there is nothing to
// remove.
#include "finish.h"

int32_t RemoveWorkingFolder(const char *) { return 0; }
