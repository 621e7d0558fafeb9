// Starting the follow-up command is not built yet; a package that names one ends with the code
// for a command that could not be started, so the failure is never reported as success.
#include "finish.h"

#include "run_state.h"

int32_t LaunchFollowUp(void) { return kCodeFollowUp; }
