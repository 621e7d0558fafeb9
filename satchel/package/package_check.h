// The packer's own check of what it wrote: a cabinet holds no checksum of the bytes it expands
// to, so a fault of the compressor would give a package whose files every reader expands wrong,
// all alike and without a word. Before a package takes its name, every cabinet is expanded
// again with libmspack and every file compared with what was read of its input.
#ifndef SATCHEL_PACKAGE_CHECK_H
#define SATCHEL_PACKAGE_CHECK_H

#include <stdint.h>

#include <string>
#include <vector>

#include "package_reader.h"
#include "package_writer.h"
#include "segment_cabinets.h"

// Expands each segment (deciphered with parts.password) and compares every file, in stored
// order, with parts.files: its name, its size and the CRC-32 of its input, inputCrcs[i]. Throws
// SatchelError (kExitPackerFault) naming the first file that differs or does not expand, and
// kExitIoError when the package cannot be read back.
void CheckWrittenCabinets(const PackageBytes &read, const std::vector<SegmentPlace> &segments,
                          const PackageParts &parts, const std::vector<uint32_t> &inputCrcs);

// "MSZIP", "LZX:21" or "no compression", as messages name the codec.
std::string CodecName(const PackageParts &parts);

#endif
