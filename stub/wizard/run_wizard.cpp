// The wizard's pages are not built yet: no page is assembled, so every package takes the
// direct install run.
#include "wizard.h"

int32_t RunWizard(uint32_t *pages) {
  *pages = 0;
  return 0;
}
