// The stub a package starts with: its PE image, without anything appended to it.
#ifndef SATCHEL_STUB_IMAGE_H
#define SATCHEL_STUB_IMAGE_H

#include <stdint.h>

#include <filesystem>
#include <vector>

// The file name of the stub looked for beside the satchel executable.
constexpr const char *kStubFileName = "satchel-stub.exe";

// satchel-stub.exe in the folder of the running satchel; empty when that folder is unknown.
std::filesystem::path DefaultStubPath();

// The first PeImageEnd bytes of the file. Anything after them (the settings and segments of an
// older package made from this stub, for instance) is dropped, so any package can serve as the
// stub of a new one. Throws SatchelError: kExitIoError when the file cannot be read,
// kExitBadInput when it is no PE image or is shorter than its own section table says.
std::vector<uint8_t> ReadStubImage(const std::filesystem::path &path);

#endif
