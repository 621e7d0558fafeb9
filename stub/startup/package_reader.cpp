// Reads the package: the settings block appended after the stub's PE image.
#include <windows.h>
#include <stddef.h>
#include <string.h>

#include "base/own_file.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "extension/extension.h"
#include "package_format.h"
#include "package_read.h"
#include "password_digest.h"
#include "settings_block.h"
#include "startup.h"
#include "text_copy.h"

namespace {
uint32_t ReadOwnFile(void *context, uint32_t offset, void *buffer, uint32_t n) {
  int32_t file = *(int32_t *)context;
  if (FileSeek(file, (int32_t)offset, FILE_BEGIN) != offset) return 0;
  return FileRead(file, buffer, n);
}
}  // namespace

int32_t ReadSettingsFrom(int32_t file) {
  uint32_t size = FileSeek(file, 0, FILE_END);
  if (size == 0xFFFFFFFFu) return kCodeNoData;
  ByteSource source = {&file, ReadOwnFile};
  PackageBlock block;
  switch (ReadPackageBlock(&source, size, &block)) {
    case kPackageOk:
      break;
    case kPackageNoData:
      return kCodeNoData;
    case kPackageNoMemory:
      return kCodeNoMemory;
    default:
      return kCodeBadBlock;
  }
  int32_t result = ParseSettings(block.bytes, block.length);
  if (result == kOk) packageSettings.segmentOffset = block.segmentOffset;
  MemFree(block.bytes);  // the format library's malloc, as MemAlloc's
  return result;
}

namespace {
// A text record replaces an earlier one of the same tag.
bool SetText(char **field, const SettingsRecord &record) {
  char *text = CopyText(record.data, record.length);
  if (!text) return false;
  MemFree(*field);
  *field = text;
  return true;
}

// Where each text record goes, by tag: the offset of its field in PackageSettings, or kNotText.
// A table of byte offsets instead of a switch or a table of pointers: no address in the file
// for the loader to relocate.
constexpr uint8_t kNotText = 0xFF;
#define TEXT_AT(field) (uint8_t) offsetof(PackageSettings, field)
const uint8_t kTextFields[kTagSummaryDetail5 + 1] = {
    kNotText,                 // 0
    TEXT_AT(startQuestion),   // kTagStartQuestion
    TEXT_AT(infoText),        // kTagInfoText
    TEXT_AT(summaryDetail2),  // kTagSummaryDetail2
    TEXT_AT(title),           // kTagTitle
    TEXT_AT(summaryDetail1),  // kTagSummaryDetail1
    TEXT_AT(summaryDetail4),  // kTagSummaryDetail4
    TEXT_AT(runCommand),      // kTagRunCommand
    TEXT_AT(runArguments),    // kTagRunArguments
    kNotText,                 // kTagTargetFolder, expanded into RunState.chosenFolder
    TEXT_AT(summaryDetail3),  // kTagSummaryDetail3
    TEXT_AT(summaryDetail6),  // kTagSummaryDetail6
    TEXT_AT(passwordDigest),  // kTagPasswordDigest
    TEXT_AT(keepFolders),     // kTagKeepFolders
    kNotText,
    kNotText,
    kNotText,                  // the extension library, the language file, the welcome text
    TEXT_AT(summaryDetail5)};  // kTagSummaryDetail5
#undef TEXT_AT
static_assert(kTagTargetFolder == 9 && kTagKeepFolders == 13 && kTagSummaryDetail5 == 17,
              "the table follows the tags' numbers");

char **TextField(uint8_t tag) {
  if (tag >= sizeof kTextFields || kTextFields[tag] == kNotText) return 0;
  return (char **)((char *)&packageSettings + kTextFields[tag]);
}

// The four byte records have consecutive tags and consecutive fields.
uint8_t *ByteField(uint8_t tag) {
  static_assert(kTagOptionFlags == kTagRunShowMode + 1 && kTagSummaryChoice == kTagRunShowMode + 3,
                "consecutive tags");
  static_assert(
      offsetof(PackageSettings, summaryChoice) == offsetof(PackageSettings, runShowMode) + 3 &&
          offsetof(PackageSettings, versionNumber) == offsetof(PackageSettings, runShowMode) + 2,
      "fields in the tags' order");
  if (tag < kTagRunShowMode || tag > kTagSummaryChoice) return 0;
  return &packageSettings.runShowMode + (tag - kTagRunShowMode);
}

int32_t ApplyTargetFolder(const SettingsRecord &record) {
  char *text = CopyText(record.data, record.length);
  if (!text) return kCodeNoMemory;
  if (!runState.chosenFolder) runState.chosenFolder = (char *)MemAlloc(kPathSize);
  if (runState.chosenFolder) ExpandFolderVariables(text, runState.chosenFolder);
  MemFree(text);  // only the expanded folder is kept
  return runState.chosenFolder ? kOk : kCodeNoMemory;
}

// The outcome of a record whose result counts, unless a library failed to load before it.
void Decide(int32_t *status, int32_t result) {
  if (*status != kCodeExtensionLoad) *status = result;
}

// Applies one record. *status receives the outcome of the records whose result counts
// (ExtensionLibrary, WelcomeText, ExtensionHooks); the return value is kCodeNoMemory or kOk.
int32_t ApplyRecord(const SettingsRecord &record, int32_t *status) {
  if (char **field = TextField(record.tag)) {
    if (!SetText(field, record)) return kCodeNoMemory;
    if (record.tag == kTagPasswordDigest)
      packageSettings.expectedDigest = ParseDigestText(packageSettings.passwordDigest);
    return kOk;
  }
  if (uint8_t *field = ByteField(record.tag)) {
    *field = record.value;
    return kOk;
  }
  switch (record.tag) {
    case kTagTargetFolder:
      return ApplyTargetFolder(record);
    // The last of these records decides, except that a later record does not hide the failure
    // it depends on: hooks asked for before any library loaded stay unresolved (48) when the
    // library comes after them, and hooks that find no library because it did not load report
    // the library (1). A library that did not load stays the outcome whatever follows (a welcome
    // text, hooks, another library): the run must not go on without the library it names.
    case kTagExtensionLibrary: {
      int32_t loaded = LoadExtensionLibrary(record.data, record.length);
      if (!(loaded == kOk && *status == kCodeHookMissing)) Decide(status, loaded);
      break;
    }
    case kTagLanguageFile:
      LoadLanguageFile(record.data, record.length);
      break;
    case kTagWelcomeText:
      Decide(status, LoadWelcomeText(record.data, record.length));
      break;
    case kTagExtensionHooks:
      packageSettings.extensionHooks = record.value;
      Decide(status, ResolveHooks(record.value));
      break;
    default:
      break;  // tags of no meaning are skipped whole
  }
  return kOk;
}
}  // namespace

int32_t ReadPackageSettings(void) {
  int32_t file = OpenOwnFile();
  if (file == kNoFile) return kCodeOwnFile;
  int32_t result = ReadSettingsFrom(file);
  FileClose(file);
  return result;
}

int32_t ParseSettings(const uint8_t *block, uint32_t length) {
  // The whole block is checked before any record takes effect, so a damaged block sets nothing
  // and unpacks no side file.
  if (CheckBlock(block, length) != kBlockOk) return kCodeBadBlock;
  BlockHeader header;
  ReadBlockHeader(block, length, &header);

  uint32_t count = header.segmentCount;
  packageSettings.segmentSizes = (uint32_t *)MemAlloc(count ? 4 * count : 4);
  if (!packageSettings.segmentSizes) return kCodeNoMemory;
  packageSettings.segmentCount = count;
  packageSettings.segmentBytes = 0;
  for (uint32_t i = 0; i < count; i++) {
    packageSettings.segmentSizes[i] = SegmentSizeAt(&header, i);
    packageSettings.segmentBytes += packageSettings.segmentSizes[i];
  }

  int32_t status = kOk;
  uint32_t offset = header.recordsOffset;
  SettingsRecord record;
  while (NextRecord(block, length, &offset, &record) > 0) {
    if (ApplyRecord(record, &status) == kCodeNoMemory) return kCodeNoMemory;
  }
  return status;
}

void ReleaseSettings(void) {
  PackageSettings &s = packageSettings;
  // The texts are the settings' first fields, startQuestion to welcomeText, one after the other.
  constexpr size_t kTexts = 14;
  static_assert(offsetof(PackageSettings, welcomeText) == (kTexts - 1) * sizeof(char *),
                "the texts come first, in one run");
  for (size_t i = 0; i < kTexts; i++) {
    char **text = (char **)((char *)&s + i * sizeof(char *));
    MemFree(*text);
    *text = 0;
  }
  MemFree(s.segmentSizes);
  s.segmentSizes = 0;
  s.segmentCount = 0;
}
