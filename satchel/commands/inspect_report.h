// The two forms of satchel inspect's report: lines for people, JSON for scripts and tests.
#ifndef SATCHEL_INSPECT_REPORT_H
#define SATCHEL_INSPECT_REPORT_H

#include <optional>
#include <string>

#include "package/package_reader.h"
#include "package/packaged_uninstall.h"

// uninstall: the uninstall companion the package carries (ReadPackagedUninstall), if any.
std::string TextReport(const std::string &name, const PackageContents &contents,
                       const std::optional<PackagedUninstall> &uninstall = std::nullopt);
std::string JsonReport(const PackageContents &contents,
                       const std::optional<PackagedUninstall> &uninstall = std::nullopt);

#endif
