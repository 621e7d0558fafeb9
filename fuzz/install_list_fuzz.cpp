// The install list's grammar over any bytes: the first input byte picks the code page (1252,
// or the lead bytes of 932 or 950), the rest is the list. Whatever it says, every field it
// reports lies inside the input, every name it hands on passes the name rules, and no control
// byte other than a tab reaches a field.
#include <stdint.h>
#include <stdlib.h>

#include "install_list_grammar.h"

namespace {
const char *begin, *end;
LeadByteTest lead;

void CheckField(const ListField &field) {
  if (!field.bytes) return;
  if (field.bytes < begin || field.bytes + field.length > end) abort();
  for (uint32_t i = 0; i < field.length; i++)
    if ((uint8_t)field.bytes[i] < 0x20 && field.bytes[i] != '\t') abort();
}

void CheckEntry(void *, const ListEntry *entry) {
  CheckField(entry->name);
  if (!IsSafeListedName(entry->name.bytes, entry->name.length, lead)) abort();
  if (entry->file) return;
  CheckField(entry->target);
  CheckField(entry->arguments);
  if (!IsSafeListedName(entry->target.bytes, entry->target.length, lead)) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static const unsigned kPages[] = {1252, 932, 950};
  lead = LeadByteTestOf(kPages[data[0] % 3]);
  begin = (const char *)data + 1;
  end = begin + (size - 1);
  ListTexts texts;
  uint32_t line = 0;
  if (ReadInstallList(begin, (uint32_t)(size - 1), lead, &texts, CheckEntry, nullptr, &line) !=
      kListOk)
    return 0;
  const ListField *all[] = {&texts.id,   &texts.name, &texts.version,  &texts.publisher,
                            &texts.icon, &texts.run,  &texts.arguments};
  for (const ListField *field : all) CheckField(*field);
  if (texts.id.length == 0 || texts.name.length == 0) abort();
  return 0;
}
