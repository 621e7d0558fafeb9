/*
 * Finds the stub that ships with the program and loads it as an image that ends with its last
 * section and names no certificate. The search gives an empty result when it finds nothing, and a
 * separate function words the reason; loading throws instead. The functions that look into the
 * headers check their own bounds and return false for an image they cannot use.
 */
#include "stub_image.h"

#include <fmt/format.h>

#include "package_format.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "platform/satchel_error.h"

namespace {
constexpr uint32_t kPeHeaderSize = 24;  // "PE\0\0" and the file header
constexpr uint16_t kPe32Magic = 0x10B, kPe32PlusMagic = 0x20B;
constexpr uint32_t kCertificateDirectory = 4;
constexpr uint32_t kDirectoryEntrySize = 8;
}  // namespace

std::vector<std::filesystem::path> StubCandidates() { return ShippedFileCandidates(kStubFileName); }

std::vector<std::filesystem::path> ShippedFileCandidates(const char *name) {
  std::filesystem::path self = OwnExecutablePath();
  if (self.empty()) return {};
  std::error_code ec;
  // Symbolic links are resolved so that a link to the program in another folder still leads to the
  // files beside the real one. When that fails, the path is used as it came.
  std::filesystem::path real = std::filesystem::canonical(self, ec);
  if (ec) real = self;
  const std::filesystem::path folder = real.parent_path();
  // The order is the order of preference. For /opt/bin/satchel the places are /opt/bin and then
  // /opt/share/satchel.
  return {folder / name, folder.parent_path() / "share" / "satchel" / name};
}

std::filesystem::path DefaultStubPath() {
  for (const std::filesystem::path &candidate : StubCandidates()) {
    FileStatus status;
    if (!StatusOf(candidate, true, &status) && status.kind != FileKind::kMissing) return candidate;
  }
  return {};
}

std::string NoStubReason() {
  // The wording relies on there being two candidates, which gives "neither A nor B exists".
  const std::vector<std::filesystem::path> candidates = StubCandidates();
  if (candidates.empty()) return "the system does not say where satchel runs from";
  std::string places;
  for (const std::filesystem::path &candidate : candidates)
    places += (places.empty() ? "neither " : " nor ") + Quoted(candidate);
  return places + " exists";
}

bool StubImageVersion(const std::vector<uint8_t> &image, uint16_t *major, uint16_t *minor) {
  if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') return false;
  const uint64_t optional = (uint64_t)GetU32(&image[0x3C]) + kPeHeaderSize;
  // MajorImageVersion and MinorImageVersion sit at the same place in PE32 and PE32+.
  constexpr uint32_t kImageVersion = 44;
  // The bounds are tested before the signature is read. Stepping back from optional cannot go
  // below 0, since kPeHeaderSize was added to get there.
  if (optional + kImageVersion + 4 > image.size() ||
      GetU32(&image[optional - kPeHeaderSize]) != 0x4550)
    return false;
  *major = GetU16(&image[optional + kImageVersion]);
  *minor = GetU16(&image[optional + kImageVersion + 2]);
  return true;
}

// Zeroes the certificate's directory entry in place and returns true only if it held something.
// False covers both an entry that was already zero and headers without such an entry.
bool ClearCertificateEntry(std::vector<uint8_t> &image) {
  if (image.size() < 0x40) return false;
  const uint64_t optional = (uint64_t)GetU32(&image[0x3C]) + kPeHeaderSize;
  if (optional + 2 > image.size()) return false;
  const uint16_t optionalSize = GetU16(&image[optional - 4]);
  const uint16_t magic = GetU16(&image[optional]);
  // The data directories follow the fixed fields, whose length differs between PE32 and PE32+;
  // NumberOfRvaAndSizes comes just before them.
  uint64_t directories = magic == kPe32Magic ? 96 : magic == kPe32PlusMagic ? 112 : 0;
  if (directories == 0) return false;
  // Counted from the start of the optional header: 96 + 4 * 8 = 128 in PE32 and 144 in PE32+. The
  // entry must fit in the optional header's stated size as well as in the image.
  const uint64_t entry = directories + kCertificateDirectory * kDirectoryEntrySize;
  if (entry + kDirectoryEntrySize > optionalSize ||
      optional + entry + kDirectoryEntrySize > image.size())
    return false;
  // With a count of 4 or less the header has no such entry, and the bytes there must not be
  // zeroed.
  if (GetU32(&image[optional + directories - 4]) <= kCertificateDirectory) return false;
  uint8_t *slot = &image[optional + entry];
  bool set = GetU32(slot) != 0 || GetU32(slot + 4) != 0;
  PutU32(slot, 0);
  PutU32(slot + 4, 0);
  return set;
}

std::vector<uint8_t> ReadStubImage(const std::filesystem::path &path, bool *certificateDropped) {
  InputFile file(path, "the stub");
  ByteSource source = file.AsByteSource();
  uint32_t end = PeImageEnd(&source);
  if (end == 0)
    throw SatchelError(kExitBadInput,
                       fmt::format("the stub {} is not a PE image with sections", Quoted(path)));
  if (end > file.size())
    throw SatchelError(kExitBadInput,
                       fmt::format("the stub {} is cut short: its sections end at byte {}, the "
                                   "file has {} bytes",
                                   Quoted(path), end, file.size()));
  // A certificate appended behind the sections is left out by reading only up to end, so the entry
  // that points to it has to be cleared too.
  std::vector<uint8_t> image = file.ReadExact(0, end);
  *certificateDropped = ClearCertificateEntry(image);
  return image;
}
