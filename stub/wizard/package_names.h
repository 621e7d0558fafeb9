// The longest output path that the package's cabinets make below the target folder.
#ifndef SATCHEL_STUB_WIZARD_PACKAGE_NAMES_H
#define SATCHEL_STUB_WIZARD_PACKAGE_NAMES_H

#include <stdint.h>

// Read from the file tables of the segments in the package's own file (deciphered with the typed
// password when the package has one), each name made safe as the expansion makes it; 0 when
// nothing can be read.
uint32_t LongestTargetName(void);

#endif
