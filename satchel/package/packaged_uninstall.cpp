#include "packaged_uninstall.h"

#include "package_format.h"
#include "package_settings.h"
#include "platform/file_io.h"
#include "segment_cabinets.h"

std::optional<PackagedUninstall> ReadPackagedUninstall(const std::filesystem::path &path,
                                                       const PackageContents &contents,
                                                       const std::string &password) {
  const PackageSettings settings(contents);
  if (!settings.Has(kTagRunCommand) || settings.Text(kTagRunCommand) != kCompanionName ||
      settings.Text(kTagRunArguments) != kRegisterSwitch)
    return std::nullopt;
  PackagedUninstall found;
  if (settings.Has(kTagPasswordDigest) && password.empty()) {
    found.problem = "the segments are enciphered: give --password-file to read the list";
    return found;
  }
  InputFile package(path, "the package");
  SegmentCabinets cabinets(package, contents.segments, password);
  for (uint32_t k = 1; k <= contents.segments.size() && !found.read; k++) {
    const std::vector<CabinetEntry> entries = cabinets.Open(k);
    for (size_t i = 0; i < entries.size(); i++) {
      if (entries[i].storedName != kUninstallListName) continue;
      const std::vector<uint8_t> bytes = cabinets.ExtractBytes(i, kUninstallListName);
      found.read = ParseUninstallList(std::string(bytes.begin(), bytes.end()), settings.CodePage(),
                                      &found.list, &found.problem);
      if (!found.read) found.problem = "the companion would refuse the list: " + found.problem;
      break;
    }
    cabinets.Close();
  }
  if (!found.read && found.problem.empty())
    found.problem = std::string("no ") + kUninstallListName +
                    " in the payload: the companion would register nothing";
  return found;
}
