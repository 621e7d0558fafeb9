// Reads the package: the settings block appended after the stub's PE image.
#include <windows.h>
#include <string.h>

#include "extension/extension.h"
#include "extract/primitives.h"
#include "package_format.h"
#include "password_digest.h"
#include "package_read.h"
#include "run_state.h"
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
    case kPackageOk: break;
    case kPackageNoData: return kCodeNoData;
    case kPackageNoMemory: return kCodeNoMemory;
    default: return kCodeBadBlock;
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

char **TextField(uint8_t tag) {
  PackageSettings &s = packageSettings;
  switch (tag) {
    case kTagStartQuestion: return &s.startQuestion;
    case kTagInfoText: return &s.infoText;
    case kTagSummaryDetail1: return &s.summaryDetail1;
    case kTagSummaryDetail2: return &s.summaryDetail2;
    case kTagSummaryDetail3: return &s.summaryDetail3;
    case kTagSummaryDetail4: return &s.summaryDetail4;
    case kTagSummaryDetail5: return &s.summaryDetail5;
    case kTagSummaryDetail6: return &s.summaryDetail6;
    case kTagTitle: return &s.title;
    case kTagRunCommand: return &s.runCommand;
    case kTagRunArguments: return &s.runArguments;
    case kTagPasswordDigest: return &s.passwordDigest;
    case kTagKeepFolders: return &s.keepFolders;
    default: return 0;
  }
}

uint8_t *ByteField(uint8_t tag) {
  PackageSettings &s = packageSettings;
  switch (tag) {
    case kTagRunShowMode: return &s.runShowMode;
    case kTagOptionFlags: return &s.optionFlags;
    case kTagVersionNumber: return &s.versionNumber;
    case kTagSummaryChoice: return &s.summaryChoice;
    default: return 0;
  }
}

int32_t ApplyTargetFolder(const SettingsRecord &record) {
  char *text = CopyText(record.data, record.length);
  if (!text) return kCodeNoMemory;
  if (!runState.chosenFolder) runState.chosenFolder = (char *)MemAlloc(kPathSize);
  if (runState.chosenFolder) ExpandFolderVariables(text, runState.chosenFolder);
  MemFree(text);  // only the expanded folder is kept
  return runState.chosenFolder ? kOk : kCodeNoMemory;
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
    case kTagTargetFolder: return ApplyTargetFolder(record);
    // The last of these records decides, except that a later record does not hide the failure
    // it depends on: hooks asked for before any library loaded stay unresolved (48) when the
    // library comes after them, and hooks that find no library because it did not load report
    // the library (1). Either way the run must not go on without the hooks the package names.
    case kTagExtensionLibrary: {
      int32_t loaded = LoadExtensionLibrary(record.data, record.length);
      if (!(loaded == kOk && *status == kCodeHookMissing)) *status = loaded;
      break;
    }
    case kTagLanguageFile: LoadLanguageFile(record.data, record.length); break;
    case kTagWelcomeText: *status = LoadWelcomeText(record.data, record.length); break;
    case kTagExtensionHooks: {
      packageSettings.extensionHooks = record.value;
      int32_t resolved = ResolveHooks(record.value);
      if (!(resolved == kCodeHookMissing && !runState.extensionLibrary &&
            *status == kCodeExtensionLoad))
        *status = resolved;
      break;
    }
    default: break;  // tags of no meaning are skipped whole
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
  // static const: the table lives in read-only data instead of being built on the stack
  static char **const texts[] = {
      &packageSettings.startQuestion,   &packageSettings.infoText,
      &packageSettings.title,           &packageSettings.runCommand,
      &packageSettings.runArguments,    &packageSettings.passwordDigest,
      &packageSettings.keepFolders,     &packageSettings.summaryDetail1,
      &packageSettings.summaryDetail2,  &packageSettings.summaryDetail3,
      &packageSettings.summaryDetail4,  &packageSettings.summaryDetail5,
      &packageSettings.summaryDetail6,  &packageSettings.welcomeText};
  for (char **text : texts) {
    MemFree(*text);
    *text = 0;
  }
  MemFree(s.segmentSizes);
  s.segmentSizes = 0;
  s.segmentCount = 0;
}
