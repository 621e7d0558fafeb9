// The extraction engine is not built yet: a package with segments cannot be installed, and says
// so with the code for a missing segment rather than pretending success. A package without
// segments has nothing to extract and succeeds.
#include "install_run.h"

#include "run_state.h"

int32_t InstallRun(HWND) {
  return packageSettings.segmentCount == 0 ? kOk : kCodeSegmentMissing;
}
