/*
 * Checks a password read from a file against the package's digest, then uses it to fill in the
 * file tables of segments that did not open as stored. PackagePassword comes first: its result, ""
 * for a package without a digest, goes to ReadEncipheredTables, which does nothing when given "".
 */
#include "package_password.h"

#include <fmt/format.h>

#include <cstdlib>

#include "package_format.h"
#include "password_digest.h"
#include "platform/file_io.h"
#include "platform/satchel_error.h"
#include "segment_cabinets.h"
#include "text_copy.h"

namespace {
// What the stub says for a wrong password (its message 35).
const char kWrongPasswordText[] =
    "The password is not correct. Run the package again and type it exactly; case matters.";
constexpr size_t kMaxPasswordLength = 127;  // the stub's password field
}  // namespace

std::string PackagePassword(const PackageSettings &settings, const std::string &file) {
  // This test precedes the one on the file name, so a package without a digest accepts an empty
  // name.
  if (!settings.Has(kTagPasswordDigest)) return "";
  if (file.empty()) throw SatchelError(kExitBadInput, "--password-file: the file name is empty");
  std::string password = FirstLineOf(std::filesystem::u8path(file), "the password file");
  // The digest is read from the text as the stub reads it.
  const std::vector<uint8_t> &digestText = *settings.Data(kTagPasswordDigest);
  char *copy = CopyText(digestText.data(), (uint32_t)digestText.size());
  if (!copy) throw SatchelError(kExitIoError, "out of memory");
  uint32_t expected = ParseDigestText(copy);
  // Freed before the comparison, so that the throw below does not leak the copy.
  free(copy);
  if (password.size() > kMaxPasswordLength || PasswordDigestOf(password.c_str()) != expected)
    throw SatchelError(kExitBadInput,
                       fmt::format("the password is not correct; the stub says (message 35): {}",
                                   kWrongPasswordText));
  return password;
}

void ReadEncipheredTables(const std::filesystem::path &path, const std::string &password,
                          PackageContents *contents) {
  if (password.empty()) return;
  InputFile package(path, "the package");
  SegmentCabinets cabinets(package, contents->segments, password);
  for (uint32_t k = 1; k <= contents->segments.size(); k++) {
    SegmentPlace &segment = contents->segments[k - 1];
    // Tables already counted from a cabinet as stored are kept.
    if (segment.cabinet) continue;
    try {
      std::vector<CabinetEntry> entries = cabinets.Open(k);
      // Reached only once Open has succeeded, so a segment that fails to open keeps its flags and
      // counts.
      segment.cabinet = segment.deciphered = true;
      segment.files = (uint32_t)entries.size();
      segment.expandedSize = 0;
      for (const CabinetEntry &entry : entries) segment.expandedSize += entry.size;
    } catch (const SatchelError &e) {
      // Damage here means no cabinet even when deciphered, and the loop goes on; other errors
      // reach the caller.
      if (e.code() != kExitDamagedPackage) throw;
    }
  }
  cabinets.Close();
}
