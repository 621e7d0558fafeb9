// Names stored in cabinets are outside input: a hostile cabinet may name "..\..\x", "C:\x", "/x",
// "CON" or "x:stream". This turns such a name into a relative path that stays inside the folder it
// is joined to, whatever the cabinet says.
#ifndef SATCHEL_FORMAT_CABINET_NAME_H
#define SATCHEL_FORMAT_CABINET_NAME_H

#include <stdint.h>

#include "name_bytes.h"

enum CabinetNameStatus {
  kNameOk = 0,
  kNameEmpty,    // nothing usable is left (the name was only separators, dots or a drive)
  kNameTooLong,  // the safe name does not fit the buffer
};

// Writes the safe form of name into out (capacity bytes, terminator included):
//  - backslash and slash both separate folders; empty, "." and ".." components are dropped, and so
//    is a leading drive ("C:"), so the result never climbs out of or leaves its folder;
//  - control characters and < > : " | ? * become '_' (a colon would name an NTFS stream);
//  - trailing dots and spaces of a component are removed, as Windows itself would remove them;
//  - a device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, with or without an
//    extension) gets a leading '_', since Windows opens the device in any folder;
//  - with keepFolders the folder components are kept, joined by single backslashes; without it
//    only the last component is kept.
// out is empty unless the status is kNameOk.
CabinetNameStatus SafeCabinetName(const char *name, int keepFolders, char *out, uint32_t capacity,
                                  LeadByteTest isLeadByte);

#endif
