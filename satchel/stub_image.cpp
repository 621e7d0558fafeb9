/*
 * Finds the stub beside the running program and reads its PE image up to the end PeImageEnd
 * reports, leaving out whatever follows.
 */
#include "stub_image.h"

#include <fmt/format.h>

#include "file_io.h"
#include "platform.h"
#include "satchel_error.h"

std::filesystem::path DefaultStubPath() {
  std::filesystem::path self = OwnExecutablePath();
  // Without this test the result would be the bare file name, looked up in the current folder.
  if (self.empty()) return {};
  return self.parent_path() / kStubFileName;
}

std::vector<uint8_t> ReadStubImage(const std::filesystem::path &path) {
  InputFile file(path, "the stub");
  ByteSource source = file.AsByteSource();
  uint32_t end = PeImageEnd(&source);
  if (end == 0)
    throw SatchelError(kExitBadInput,
                       fmt::format("the stub {} is not a PE image with sections", Quoted(path)));
  // An end equal to the file size is accepted.
  if (end > file.size())
    throw SatchelError(kExitBadInput,
                       fmt::format("the stub {} is cut short: its sections end at byte {}, the "
                                   "file has {} bytes",
                                   Quoted(path), end, file.size()));
  return file.ReadExact(0, end);
}
