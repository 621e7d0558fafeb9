#include "package_behaviour.h"

#include <algorithm>

#include "package_format.h"
#include "package_settings.h"
#include "record_description.h"
#include "side_file_expand.h"

namespace {
bool SameIgnoringCase(const std::string &a, const char *b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

// Whether the stub starts path as a program: the text from its last dot on is one of its three
// program extensions, in any case. A dot inside a folder name leaves a backslash in that text.
bool IsProgramFile(const std::string &path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = path.substr(dot);
  return SameIgnoringCase(extension, ".exe") || SameIgnoringCase(extension, ".bat") ||
         SameIgnoringCase(extension, ".cmd");
}

FollowUpBehaviour FollowUpOf(const PackageSettings &settings) {
  FollowUpBehaviour follow;
  follow.base =
      settings.Has(kTagTargetFolder) ? settings.Text(kTagTargetFolder) : "<working folder>";
  std::string base = follow.base;
  follow.directory = base;
  bool driveRoot = base.size() == 3 && base[1] == ':' && base[2] == '\\';
  if (!driveRoot && !follow.directory.empty() && follow.directory.back() == '\\')
    follow.directory.pop_back();
  if (base.empty() || base.back() != '\\') base += '\\';
  follow.runCommand = settings.Text(kTagRunCommand);
  follow.path = base + follow.runCommand;
  follow.program = IsProgramFile(follow.path);
  if (settings.Has(kTagRunArguments)) follow.arguments = settings.Text(kTagRunArguments);
  if (follow.program) {
    follow.commandLine = "\"" + follow.path + "\" [/A text]";
    if (settings.Has(kTagRunArguments)) follow.commandLine += " " + follow.arguments;
  }
  if (settings.Has(kTagRunShowMode)) {
    follow.showMode = settings.Value(kTagRunShowMode);
    follow.show = RunShowModeMeaning(*follow.showMode);
  } else {
    follow.show = "as the package was started (an ordinary start: minimised)";
  }
  return follow;
}
}  // namespace

PackageBehaviour BehaviourOf(const PackageContents &contents) {
  const PackageSettings settings(contents);
  PackageBehaviour b;
  static const uint8_t kSummaryTags[] = {kTagSummaryDetail1, kTagSummaryDetail2, kTagSummaryDetail3,
                                         kTagSummaryDetail4, kTagSummaryDetail5, kTagSummaryDetail6,
                                         kTagWelcomeText};
  bool welcome = std::any_of(std::begin(kSummaryTags), std::end(kSummaryTags),
                             [&](uint8_t tag) { return settings.Has(tag); });
  if (welcome && !(settings.Value(kTagOptionFlags) & kOptionNoWelcome))
    b.pages.push_back("welcome");
  if (settings.Has(kTagPasswordDigest)) b.pages.push_back("password");
  if (settings.Has(kTagInfoText)) b.pages.push_back("information");
  if (settings.Has(kTagTargetFolder)) b.pages.push_back("destination");
  if (settings.Has(kTagStartQuestion)) b.startQuestion = settings.Text(kTagStartQuestion);
  if (settings.Has(kTagTargetFolder)) b.targetFolder = settings.Text(kTagTargetFolder);
  b.keepFolders = settings.KeepsFolders();
  b.password = settings.Has(kTagPasswordDigest);

  b.filesKnown = std::all_of(contents.segments.begin(), contents.segments.end(),
                             [](const SegmentPlace &s) { return s.cabinet; });
  for (const SegmentPlace &segment : contents.segments)
    b.files += segment.files, b.expandedSize += segment.expandedSize;

  // The records act in block order, and the last of ExtensionLibrary, WelcomeText and
  // ExtensionHooks gives the start-up code, except that a later record does not hide the failure
  // it depends on: hooks asked for before any library loaded stay missing (48) when a library
  // loads after them, and hooks that find no library because it did not load report the library
  // (1). Whether a library that expands really loads, and exports the hooks, only Windows tells:
  // here it is taken to.
  bool libraryLoaded = false;
  for (const RecordRead &record : contents.records) {
    if (record.tag == kTagExtensionHooks) {
      b.hooks = HookNames(record.value & (kHookStart | kHookFile | kHookEnd));
      int32_t resolved = libraryLoaded ? 0 : 48;
      if (!(resolved == 48 && b.startupCode == 1)) b.startupCode = resolved;
      continue;
    }
    if (RecordKindOf(record.tag) != kKindFile) continue;
    ExpandedSideFile expanded = ExpandSideFileData(record.data);
    if (record.tag == kTagExtensionLibrary) {
      b.extensionLibrary = true;
      // An empty file is not loaded, nor is one that is no PE image. A second library record
      // finds the first library's file held, so it fails while the first stays loaded.
      bool loads = !libraryLoaded && expanded.error.empty() && expanded.bytes.size() >= 2 &&
                   expanded.bytes[0] == 'M' && expanded.bytes[1] == 'Z';
      int32_t loaded = loads ? 0 : 1;
      libraryLoaded |= loads;
      if (!(loaded == 0 && b.startupCode == 48)) b.startupCode = loaded;
    }
    if (record.tag == kTagWelcomeText) b.startupCode = expanded.error.empty() ? 0 : -1;
  }
  for (uint8_t tag : {kTagLanguageFile, kTagWelcomeText, kTagExtensionLibrary}) {
    const std::vector<uint8_t> *data = settings.Data(tag);
    if (!data) continue;
    ExpandedSideFile expanded = ExpandSideFileData(*data);
    SideFileBehaviour side{RecordNameOf(tag)};
    side.szdd = expanded.szdd;
    side.expands = expanded.error.empty();
    side.expandedSize = expanded.bytes.size();
    side.richText = tag == kTagWelcomeText && expanded.bytes.size() >= sizeof kRichTextSignature &&
                    std::equal(kRichTextSignature, kRichTextSignature + sizeof kRichTextSignature,
                               expanded.bytes.begin());
    b.sideFiles.push_back(side);
  }
  if (settings.Has(kTagRunCommand)) b.followUp = FollowUpOf(settings);
  return b;
}
