/*
 * Indexes a package's records by tag and answers lookups from that index. The index points into
 * the PackageContents given to the constructor, so that object must outlive this one, with its
 * records neither moved nor changed.
 */
#include "package_settings.h"

#include <algorithm>

#include "package_format.h"
#include "platform/code_page.h"
#include "settings_records.h"

PackageSettings::PackageSettings(const PackageContents &contents) {
  for (const RecordRead &record : contents.records) last_[record.tag] = &record;
}

const std::vector<uint8_t> *PackageSettings::Data(uint8_t tag) const {
  auto it = last_.find(tag);
  return it == last_.end() ? nullptr : &it->second->data;
}

std::string PackageSettings::Text(uint8_t tag) const {
  const std::vector<uint8_t> *data = Data(tag);
  if (!data) return "";
  // Without a zero byte the whole data is the text.
  auto end = std::find(data->begin(), data->end(), 0);
  return std::string(data->begin(), end);
}

uint8_t PackageSettings::Value(uint8_t tag) const {
  auto it = last_.find(tag);
  // A result of 0 can also be a stored 0; Has tells the two apart.
  return it == last_.end() ? 0 : it->second->value;
}

bool PackageSettings::KeepsFolders() const {
  return Has(kTagKeepFolders) && (Value(kTagOptionFlags) & kOptionKeepFolders);
}

unsigned PackageSettings::CodePage() const {
  const std::string text = Text(kTagCodePage);
  // Five digits at most, so stoul sees no more than 99999 and cannot throw.
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return kDefaultCodePage;
  unsigned page = (unsigned)std::stoul(text);
  return IsPackageCodePage(page) ? page : kDefaultCodePage;
}

std::string PackageSettings::Utf8Text(uint8_t tag) const {
  return DecodeCodePage(CodePage(), Text(tag));
}
