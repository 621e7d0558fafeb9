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
// older package made from this stub, an Authenticode signature) is dropped, so any package can
// serve as the stub of a new one. A signed stub's certificate-table entry is cleared, since the
// certificate it points to is not copied; *certificateDropped says whether there was one.
// Throws SatchelError: kExitIoError when the file cannot be read, kExitBadInput when it is no PE
// image or is shorter than its own section table says.
std::vector<uint8_t> ReadStubImage(const std::filesystem::path &path, bool *certificateDropped);

// Clears the certificate-table entry (data directory 4) of a PE32 or PE32+ image's optional
// header; true when it was set. Images too short to hold the entry are left alone.
bool ClearCertificateEntry(std::vector<uint8_t> &image);

#endif
