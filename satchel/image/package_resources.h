// The package's own resources, set by satchel pack in the stub's resource section: its icon, its
// version details and the execution level its manifest asks for. And the same read back for
// satchel inspect.
#ifndef SATCHEL_PACKAGE_RESOURCES_H
#define SATCHEL_PACKAGE_RESOURCES_H

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "execution_level.h"
#include "icon_file.h"
#include "version_info.h"

struct ResourceRequest {
  std::vector<IconImage> icon;            // empty: the stub's icon, if any, stays
  std::optional<VersionDetails> version;  // replaces the stub's version resource
  std::optional<ExecutionLevel> level;    // empty: the stub's manifest stays as it is
  // An option asked for one of them, so a stub without a resource section is refused; with
  // version details that come only from the Title and VersionNumber, such a stub is taken as
  // it is.
  bool required = false;
};

// The stub's image with the request applied, its resource section rebuilt whole; the image as
// it is when nothing is asked for. Throws SatchelError (kExitBadInput), the message starting with
// stubName, for a damaged resource tree, a stub whose resource section is not its last, or an
// execution level for a stub whose manifest has no requestedExecutionLevel.
std::vector<uint8_t> WithPackageResources(const std::vector<uint8_t> &image,
                                          const ResourceRequest &request,
                                          const std::string &stubName);

// What a package's image says about itself, for satchel inspect.
struct ResourceReport {
  bool present = false;          // the image has a resource directory
  std::string problem;           // why it could not be read; empty when it could
  std::vector<IconImage> icons;  // of the first icon group, without data
  bool hasVersion = false;
  std::string versionProblem;
  VersionDetails version;
  bool hasManifest = false;
  std::string executionLevel;  // as the manifest spells it; empty when it has none
};

ResourceReport ReportResources(const std::vector<uint8_t> &image);

#endif
