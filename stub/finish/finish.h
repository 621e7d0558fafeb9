#ifndef SATCHEL_STUB_FINISH_FINISH_H
#define SATCHEL_STUB_FINISH_FINISH_H

#include <stdint.h>

int32_t LaunchFollowUp(void);                         // 0, or 12 when it cannot be started
int32_t RemoveWorkingFolder(const char *folder);

#endif
