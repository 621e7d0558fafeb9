// The stub a package starts with: its PE image, without anything appended to it.
#ifndef SATCHEL_STUB_IMAGE_H
#define SATCHEL_STUB_IMAGE_H

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

// The file name of the stub looked for beside the satchel executable.
constexpr const char *kStubFileName = "satchel-stub.exe";

// Where satchel looks for its stub, in order: its own folder (a build tree, or satchel.exe
// unpacked into one folder on Windows), then share/satchel beside the folder it is installed in
// (bin/satchel and share/satchel/satchel-stub.exe under one prefix). The folder is that of the
// executable's real path, so a link to satchel from elsewhere finds the stub of the install it
// names. Empty when the system does not say where satchel runs from.
std::vector<std::filesystem::path> StubCandidates();

// The same places for another file that comes with satchel (the uninstall companion).
std::vector<std::filesystem::path> ShippedFileCandidates(const char *name);

// The first of StubCandidates that exists; empty when none does.
std::filesystem::path DefaultStubPath();

// Why DefaultStubPath found nothing, for messages: "neither 'A' nor 'B' exists", or that the
// place satchel runs from is unknown.
std::string NoStubReason();

// The stub's version: the image version of its PE optional header, which the stub's build sets
// to the project's major and minor version. False when image is no PE image.
bool StubImageVersion(const std::vector<uint8_t> &image, uint16_t *major, uint16_t *minor);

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
