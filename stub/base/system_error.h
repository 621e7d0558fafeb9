#ifndef SATCHEL_STUB_BASE_SYSTEM_ERROR_H
#define SATCHEL_STUB_BASE_SYSTEM_ERROR_H

// The system's text for GetLastError(), without its final line break.
const char *SystemErrorText(void);

#endif
