#ifndef SATCHEL_STUB_WIZARD_WIZARD_H
#define SATCHEL_STUB_WIZARD_WIZARD_H

#include <stdint.h>

// Assembles the pages from the settings and shows the wizard when there is at least one.
// *pages receives the number of pages; the result is the wizard's (positive for Finish).
int32_t RunWizard(uint32_t *pages);

#endif
