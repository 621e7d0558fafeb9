#include "uninstall_list.h"

#include <fmt/format.h>

#include "install_list_grammar.h"
#include "platform/code_page.h"

namespace {
std::string Text(const ListField &field) {
  return field.bytes ? std::string(field.bytes, field.length) : std::string();
}

void TakeEntry(void *context, const ListEntry *entry) {
  UninstallList *list = (UninstallList *)context;
  if (entry->file)
    list->files.push_back({Text(entry->name), entry->size, entry->crc});
  else
    list->shortcuts.push_back(
        {entry->desktop, Text(entry->name), Text(entry->target), Text(entry->arguments)});
}
}  // namespace

std::string UninstallListText(const UninstallList &list) {
  std::string text = std::string(kInstallListSignature) + "\r\n";
  auto line = [&](const std::string &fields) { text += fields + "\r\n"; };
  line(fmt::format("{}\t{}", kListKeyId, list.id));
  line(fmt::format("{}\t{}", kListKeyName, list.name));
  const std::pair<const char *, const std::string *> optional[] = {
      {kListKeyVersion, &list.version},
      {kListKeyPublisher, &list.publisher},
      {kListKeyIcon, &list.icon},
      {kListKeyRun, &list.run},
      {kListKeyArguments, &list.arguments}};
  for (const auto &[key, value] : optional)
    if (!value->empty()) line(fmt::format("{}\t{}", key, *value));
  for (const UninstallShortcut &s : list.shortcuts)
    line(fmt::format("{}\t{}\t{}\t{}", s.desktop ? kListKeyDesktop : kListKeyStartMenu, s.name,
                     s.target, s.arguments));
  for (const UninstallFile &f : list.files)
    line(fmt::format("{}\t{}\t{:08X}\t{}", kListKeyFile, f.size, f.crc, f.name));
  return text;
}

bool ParseUninstallList(const std::string &text, unsigned codePage, UninstallList *list,
                        std::string *why) {
  *list = UninstallList();
  ListTexts texts;
  uint32_t line = 0;
  if (text.size() > 0xFFFFFFF0u) return *why = "a list of more than 4 GiB", false;
  const ListProblem problem = ReadInstallList(
      text.data(), (uint32_t)text.size(), LeadByteTestOf(codePage), &texts, TakeEntry, list, &line);
  if (problem != kListOk) {
    *why = line ? fmt::format("line {}: {}", line, ListProblemText(problem))
                : ListProblemText(problem);
    return false;
  }
  // The companion converts the list by the system's code page and refuses it when a byte
  // sequence means nothing there.
  std::string bytes;
  char32_t missing = 0;
  if (!EncodeInCodePage(codePage, DecodeCodePage(codePage, text), &bytes, &missing) ||
      bytes != text)
    return *why = fmt::format("bytes that are no characters of code page {}", codePage), false;
  list->id = Text(texts.id);
  list->name = Text(texts.name);
  list->version = Text(texts.version);
  list->publisher = Text(texts.publisher);
  list->icon = Text(texts.icon);
  list->run = Text(texts.run);
  list->arguments = Text(texts.arguments);
  return true;
}
