// Parsing the number-valued options of pack.
#ifndef SATCHEL_OPTION_VALUES_H
#define SATCHEL_OPTION_VALUES_H

#include <stdint.h>

#include <string>

// A byte value written in decimal ("10": leading zeros do not make it octal) or with a 0x prefix
// in hexadecimal. Throws SatchelError (kExitBadInput) naming the option for anything else and for
// values above 255.
uint8_t ParseByteValue(const std::string &option, const std::string &text);

// The hook mask: a byte value, or a comma-separated list of the names start, file and end.
uint8_t ParseHookMask(const std::string &option, const std::string &text);

// A size in bytes: digits, optionally followed by KiB, MiB or GiB (1024, 1024^2, 1024^3; case does
// not matter): "8MiB", "512KiB", "1000000". Decimal units (KB, MB) are refused with a hint, since
// a reader cannot tell whether they mean 1000 or 1024. Throws SatchelError (kExitBadInput) naming
// the option for anything else and for sizes of 0 or above limit.
uint64_t ParseSize(const std::string &option, const std::string &text, uint64_t limit);

#endif
