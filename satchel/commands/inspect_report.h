// The two forms of satchel inspect's report: lines for people, JSON for scripts and tests.
#ifndef SATCHEL_INSPECT_REPORT_H
#define SATCHEL_INSPECT_REPORT_H

#include <string>

#include "package/package_reader.h"

std::string TextReport(const std::string &name, const PackageContents &contents);
std::string JsonReport(const PackageContents &contents);

#endif
