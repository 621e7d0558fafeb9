// The settings a package's records leave the stub with: records are applied in block order, so a
// later record of a tag replaces an earlier one.
#ifndef SATCHEL_PACKAGE_SETTINGS_H
#define SATCHEL_PACKAGE_SETTINGS_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "package_reader.h"

class PackageSettings {
 public:
  explicit PackageSettings(const PackageContents &contents);
  bool Has(uint8_t tag) const { return last_.count(tag) != 0; }
  // The data of the last record of tag (null when there is none).
  const std::vector<uint8_t> *Data(uint8_t tag) const;
  // The text the stub makes of it: up to the first zero byte.
  std::string Text(uint8_t tag) const;
  // The value of the last byte record of tag, 0 when there is none.
  uint8_t Value(uint8_t tag) const;
  // KeepFolders present and OptionFlags bit 0 set: the stub keeps the cabinets' folders.
  bool KeepsFolders() const;
  // The code page the package's texts and names were written in: its CodePage record when that
  // names one satchel knows, else Windows-1252.
  unsigned CodePage() const;
  // A text record's text (up to the first zero byte) as UTF-8, decoded in CodePage().
  std::string Utf8Text(uint8_t tag) const;

 private:
  std::map<uint8_t, const RecordRead *> last_;
};

#endif
