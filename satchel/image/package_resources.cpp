/*
 * Applies a package's icon, version details and execution level to a stub's image, and reads the
 * same things back for a report. Writing parses the resource section into a tree, edits that tree
 * in memory and rebuilds the section from it, so an error at any step leaves the caller's image as
 * it was. Reporting parses the same tree, but puts a tree that cannot be read into the report
 * instead of throwing.
 */
#include "package_resources.h"

#include "platform/satchel_error.h"
#include "resource_section.h"

namespace {
// Every language of the first resource of type: Windows takes a program's version details and its
// manifest from the resource of the lowest number.
const ResourceLanguages *FirstOfType(const ResourceTree &tree, uint16_t type) {
  auto found = tree.find(ResourceKey::Id(type));
  // A type or a name may be present with nothing below it. Both are turned into null here because
  // the callers take begin() of the result without a check of their own.
  if (found == tree.end() || found->second.empty() || found->second.begin()->second.empty())
    return nullptr;
  return &found->second.begin()->second;
}
}  // namespace

std::vector<uint8_t> WithPackageResources(const std::vector<uint8_t> &image,
                                          const ResourceRequest &request,
                                          const std::string &stubName) {
  if (request.icon.empty() && !request.version && !request.level) return image;
  std::optional<ResourceTree> read = ReadImageResources(image, stubName);
  if (!read) {
    if (!request.required) return image;
    throw SatchelError(kExitBadInput,
                       stubName +
                           ": it has no resource section for the package's icon, version "
                           "details and manifest");
  }
  ResourceTree tree = std::move(*read);
  if (!request.icon.empty()) SetIcon(tree, request.icon);
  if (request.version) {
    // The whole type goes, with every name and language under it, so that the new resource is the
    // only version left in the tree.
    tree.erase(ResourceKey::Id(kResourceVersion));
    tree[ResourceKey::Id(kResourceVersion)][ResourceKey::Id(1)][kLanguageEnglishUs].bytes =
        BuildVersionResource(*request.version);
  }
  if (request.level) {
    auto manifests = tree.find(ResourceKey::Id(kResourceManifest));
    if (manifests == tree.end())
      throw SatchelError(kExitBadInput, stubName +
                                            ": it has no application manifest to set the execution "
                                            "level in");
    // One manifest that takes the level is enough. The |= evaluates its right side each time, so
    // the remaining manifests and languages are still set after a first success.
    bool set = false;
    for (auto &[name, languages] : manifests->second)
      for (auto &[language, data] : languages) set |= SetExecutionLevel(data.bytes, *request.level);
    if (!set)
      throw SatchelError(kExitBadInput,
                         stubName +
                             ": its application manifest has no requestedExecutionLevel "
                             "element with a level to set");
  }
  return WithResourceTree(image, tree, stubName);
}

ResourceReport ReportResources(const std::vector<uint8_t> &image) {
  ResourceReport report;
  std::optional<ResourceTree> tree;
  try {
    tree = ReadImageResources(image, "the package");
  } catch (const SatchelError &e) {
    // Damage counts as present, which tells it apart from an image without resources, where the
    // report keeps its defaults.
    report.present = true;
    report.problem = e.what();
    return report;
  }
  if (!tree) return report;
  report.present = true;
  report.icons = IconGroupOf(*tree);
  if (const ResourceLanguages *version = FirstOfType(*tree, kResourceVersion)) {
    report.hasVersion = ReadVersionResource(version->begin()->second.bytes, &report.version,
                                            &report.versionProblem);
    if (!report.hasVersion) report.versionProblem = "the version resource " + report.versionProblem;
  }
  if (const ResourceLanguages *manifest = FirstOfType(*tree, kResourceManifest)) {
    report.hasManifest = true;
    report.executionLevel = ExecutionLevelOf(manifest->begin()->second.bytes);
  }
  return report;
}
