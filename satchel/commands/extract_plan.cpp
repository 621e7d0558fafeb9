#include "extract_plan.h"

#include <fmt/format.h>

#include "cabinet_name.h"
#include "platform/code_page.h"
#include "platform/windows_names.h"

namespace {
// The stub's path buffers hold 260 bytes, terminator included.
constexpr uint32_t kPathSize = 260;

std::string Joined(const std::vector<std::string> &parts, const char *separator) {
  std::string out;
  for (const std::string &part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}
}  // namespace

std::string EscapedName(const std::string &bytes) {
  std::string out;
  for (char c : bytes) {
    uint8_t b = (uint8_t)c;
    if (b >= 0x20 && b < 0x7F && b != '\\')
      out += c;
    else if (b == '\\')
      out += "\\\\";
    else
      out += fmt::format("\\x{:02X}", b);
  }
  return out;
}

PlannedFile ExtractPlanner::Plan(const CabinetEntry &entry) {
  PlannedFile planned;
  planned.shown = EscapedName(entry.storedName);
  // Names flagged UTF-8 (gcab writes them so) reach the stub in the ANSI code page.
  const std::string ansi =
      entry.utf8Name ? EncodeInCodePageLossy(codePage_, entry.storedName) : entry.storedName;
  char safe[kPathSize];
  switch (
      SafeCabinetName(ansi.c_str(), keepFolders_, safe, sizeof safe, LeadByteTestOf(codePage_))) {
    case kNameOk:
      break;
    case kNameEmpty:
      planned.note =
          "the name leaves nothing to write (only dots, spaces, separators or a drive); "
          "the stub skips it too";
      return planned;
    case kNameTooLong:
      planned.note =
          "its safe form is longer than the 259 bytes of a Windows path; the stub stops "
          "the installation there (code 308)";
      return planned;
  }
  std::vector<std::string> parts = StoredNameParts(safe, codePage_), spelled, folded;
  std::string key;
  for (size_t i = 0; i < parts.size(); i++) {
    key += (i ? "\\" : "") + FoldedCase(parts[i], codePage_);
    folded.push_back(key);
    const bool last = i + 1 == parts.size();
    auto it = nodes_.find(key);
    const Node *node = it == nodes_.end() ? nullptr : &it->second;
    if (node && node->folder == last) {
      std::vector<std::string> shown(spelled);
      shown.push_back(node->spelled);
      planned.note = fmt::format(
          "'{}' is {} already; Windows cannot hold a file and a folder of one name, and the stub "
          "stops the installation there (code 311)",
          DecodeCodePage(codePage_, Joined(shown, "/")), last ? "a folder" : "a file");
      return planned;
    }
    spelled.push_back(node ? node->spelled : parts[i]);
    planned.replaces = last && node;
  }
  for (size_t i = 0; i < parts.size(); i++)
    nodes_.emplace(folded[i], Node{i + 1 < parts.size(), parts[i]});
  planned.write = true;
  for (const std::string &part : spelled) planned.parts.push_back(DecodeCodePage(codePage_, part));
  planned.shown = Joined(planned.parts, "/");
  if (planned.replaces)
    planned.note = fmt::format(
        "replaces the file of the same name before it (Windows takes names "
        "that differ only in case for one), as the stub's silent run does");
  return planned;
}
