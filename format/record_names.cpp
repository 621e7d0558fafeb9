/*
 * Maps a record tag to its kind and printable name through one constant table, which both lookups
 * search with Find, so the two answers come from the same row.
 */
#include "package_format.h"

namespace {
struct TagInfo {
  uint8_t tag;
  RecordKind kind;
  const char *name;
};

// Tags with kByteRecordBit set are kKindByte and lower ones text or file, matching the two record
// layouts, so a new row has to keep that split. The tags are distinct, so row order does not
// affect a lookup.
const TagInfo kTags[] = {
    {kTagStartQuestion, kKindText, "StartQuestion"},
    {kTagInfoText, kKindText, "InfoText"},
    {kTagSummaryDetail2, kKindText, "SummaryDetail2"},
    {kTagTitle, kKindText, "Title"},
    {kTagSummaryDetail1, kKindText, "SummaryDetail1"},
    {kTagSummaryDetail4, kKindText, "SummaryDetail4"},
    {kTagRunCommand, kKindText, "RunCommand"},
    {kTagRunArguments, kKindText, "RunArguments"},
    {kTagTargetFolder, kKindText, "TargetFolder"},
    {kTagSummaryDetail3, kKindText, "SummaryDetail3"},
    {kTagSummaryDetail6, kKindText, "SummaryDetail6"},
    {kTagPasswordDigest, kKindText, "PasswordDigest"},
    {kTagKeepFolders, kKindText, "KeepFolders"},
    {kTagExtensionLibrary, kKindFile, "ExtensionLibrary"},
    {kTagLanguageFile, kKindFile, "LanguageFile"},
    {kTagWelcomeText, kKindFile, "WelcomeText"},
    {kTagSummaryDetail5, kKindText, "SummaryDetail5"},
    {kTagRunShowMode, kKindByte, "RunShowMode"},
    {kTagOptionFlags, kKindByte, "OptionFlags"},
    {kTagVersionNumber, kKindByte, "VersionNumber"},
    {kTagSummaryChoice, kKindByte, "SummaryChoice"},
    {kTagExtensionHooks, kKindByte, "ExtensionHooks"},
};

// Returns a pointer into the static table, or null for a tag without a row, such as 18; both
// callers test for it.
const TagInfo *Find(uint8_t tag) {
  for (const TagInfo &info : kTags)
    if (info.tag == tag) return &info;
  return 0;
}
}  // namespace

RecordKind RecordKindOf(uint8_t tag) {
  const TagInfo *info = Find(tag);
  return info ? info->kind : kKindNone;
}

const char *RecordNameOf(uint8_t tag) {
  const TagInfo *info = Find(tag);
  return info ? info->name : "";
}
