#include "install_list_grammar.h"

const char kInstallListSignature[] = "satchel-uninstall 1";
const char kListKeyId[] = "id", kListKeyName[] = "name", kListKeyVersion[] = "version",
           kListKeyPublisher[] = "publisher", kListKeyIcon[] = "icon", kListKeyRun[] = "run",
           kListKeyArguments[] = "arguments", kListKeyStartMenu[] = "start-menu",
           kListKeyDesktop[] = "desktop", kListKeyFile[] = "file";

namespace {
// The stub's paths hold 260 bytes with the terminator; no name it made is longer.
constexpr uint32_t kMaxName = 259;
// A registry key name is at most 255 characters; satchel pack gives ids of at most 200.
constexpr uint32_t kMaxId = 200;

bool Is(const ListField &field, const char *word) {
  uint32_t i = 0;
  for (; i < field.length; i++)
    if (!word[i] || field.bytes[i] != word[i]) return false;
  return !word[i];
}

// Whether a byte that starts a character may stand in a list: tab, line feed, the carriage
// return of a line end, and no other control byte.
bool IsListByte(const char *at, const char *end) {
  uint8_t b = (uint8_t)*at;
  if (b == '\t' || b == '\n') return true;
  if (b == '\r') return at + 1 < end && at[1] == '\n';
  return b >= 0x20;
}

// Whether field holds the byte c as a character of its own.
bool Holds(const ListField &field, char c, LeadByteTest isLeadByte) {
  for (uint32_t i = 0; i < field.length;
       i += CharacterBytes(field.bytes + i, field.length - i, isLeadByte))
    if (field.bytes[i] == c) return true;
  return false;
}

bool ParseNumber(const ListField &text, unsigned base, uint64_t limit, uint64_t *value) {
  if (text.length == 0) return false;
  uint64_t v = 0;
  for (uint32_t i = 0; i < text.length; i++) {
    char c = text.bytes[i];
    unsigned digit = (c >= '0' && c <= '9')   ? (unsigned)(c - '0')
                     : (c >= 'A' && c <= 'F') ? (unsigned)(c - 'A' + 10)
                     : (c >= 'a' && c <= 'f') ? (unsigned)(c - 'a' + 10)
                                              : 99u;
    if (digit >= base || v > (limit - digit) / base) return false;
    v = v * base + digit;
  }
  *value = v;
  return true;
}

// Splits a line at its tabs into at most n fields; the last one keeps any further tabs.
// Returns the count.
unsigned Fields(const char *line, uint32_t length, ListField *fields, unsigned n) {
  unsigned count = 0;
  uint32_t start = 0;
  for (uint32_t i = 0; i < length && count + 1 < n; i++)
    if (line[i] == '\t') {
      fields[count++] = ListField{line + start, i - start};
      start = i + 1;
    }
  fields[count++] = ListField{line + start, length - start};
  return count;
}

ListProblem ReadLine(const char *line, uint32_t length, LeadByteTest isLeadByte, ListTexts *texts,
                     ListEntrySink sink, void *context) {
  ListField f[4];
  unsigned n = Fields(line, length, f, 4);
  ListEntry entry = {};
  if (Is(f[0], kListKeyFile)) {
    // The name is the last field and holds no tab, which IsSafeListedName refuses.
    uint64_t size, crc;
    if (n != 4 || !ParseNumber(f[1], 10, ~0ull, &size) || f[2].length != 8 ||
        !ParseNumber(f[2], 16, 0xFFFFFFFFu, &crc) ||
        !IsSafeListedName(f[3].bytes, f[3].length, isLeadByte))
      return kListBadFile;
    entry.file = true;
    entry.name = f[3];
    entry.size = size;
    entry.crc = (uint32_t)crc;
    sink(context, &entry);
    return kListOk;
  }
  entry.desktop = Is(f[0], kListKeyDesktop);
  if (entry.desktop || Is(f[0], kListKeyStartMenu)) {
    if (n != 4 || !IsSafeListedName(f[1].bytes, f[1].length, isLeadByte) ||
        Holds(f[1], '\\', isLeadByte) || !IsSafeListedName(f[2].bytes, f[2].length, isLeadByte))
      return kListBadShortcut;
    entry.name = f[1];
    entry.target = f[2];
    entry.arguments = f[3];
    sink(context, &entry);
    return kListOk;
  }
  if (n != 2) return kListOk;  // a key of a later satchel
  struct {
    const char *key;
    ListField *field;
  } const keyed[] = {{kListKeyId, &texts->id},
                     {kListKeyName, &texts->name},
                     {kListKeyVersion, &texts->version},
                     {kListKeyPublisher, &texts->publisher},
                     {kListKeyIcon, &texts->icon},
                     {kListKeyRun, &texts->run},
                     {kListKeyArguments, &texts->arguments}};
  for (const auto &text : keyed)
    if (Is(f[0], text.key)) *text.field = f[1];
  return kListOk;
}
}  // namespace

bool IsSafeListedName(const char *name, uint32_t length, LeadByteTest isLeadByte) {
  if (length == 0 || length > kMaxName) return false;
  for (uint32_t start = 0;;) {
    uint32_t end = PartEnd(name, length, start, isLeadByte), n = end - start;
    const char *part = name + start;
    if (n == 0 || (n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.'))
      return false;
    // A second byte is 0x40 or more, so a final dot or space is a character of its own.
    if (part[n - 1] == '.' || part[n - 1] == ' ') return false;
    for (uint32_t i = 0; i < n; i += CharacterBytes(part + i, n - i, isLeadByte)) {
      uint8_t c = (uint8_t)part[i];
      if (c < 0x20 || c == 0x7F) return false;
      for (const char *refused = "/:*?\"<>|"; *refused; refused++)
        if (c == (uint8_t)*refused) return false;
    }
    if (end == length) return true;
    start = end + 1;
  }
}

ListProblem ReadInstallList(const char *bytes, uint32_t size, LeadByteTest isLeadByte,
                            ListTexts *texts, ListEntrySink sink, void *context, uint32_t *line) {
  *texts = ListTexts{};
  const char *end = bytes + size;
  // Every byte first: a NUL or a cut character refuses the list before any line is taken.
  *line = 1;
  for (const char *p = bytes; p < end;) {
    if (!IsListByte(p, end)) return kListBadByte;
    if (*p == '\n') ++*line;
    uint32_t n = CharacterBytes(p, (uint32_t)(end - p), isLeadByte);
    if (isLeadByte && isLeadByte((uint8_t)*p) && (n != 2 || (uint8_t)p[1] < 0x40))
      return kListBadByte;
    p += n;
  }
  *line = 1;
  for (uint32_t at = 0; at <= size; ++*line) {
    uint32_t stop = at;
    while (stop < size && bytes[stop] != '\n') stop++;
    const ListField text = {bytes + at, stop - at - (stop > at && bytes[stop - 1] == '\r')};
    if (*line == 1) {
      if (!Is(text, kInstallListSignature)) return kListNoSignature;
    } else if (text.length > 0) {
      ListProblem problem = ReadLine(text.bytes, text.length, isLeadByte, texts, sink, context);
      if (problem != kListOk) return problem;
    }
    at = stop + 1;
  }
  *line = 0;
  const ListField &id = texts->id;
  if (id.length == 0 || id.length > kMaxId || Holds(id, '\\', isLeadByte)) return kListBadId;
  if (texts->name.length == 0) return kListNoName;
  if (texts->icon.bytes && !IsSafeListedName(texts->icon.bytes, texts->icon.length, isLeadByte))
    return kListBadIcon;
  return kListOk;
}

const char *ListProblemText(ListProblem problem) {
  switch (problem) {
    case kListOk:
      return "no problem";
    case kListNoSignature:
      return "no 'satchel-uninstall 1' on the first line";
    case kListBadByte:
      return "a byte that no list holds (a NUL or another control byte, a carriage return "
             "without its line feed, a character cut after its first byte)";
    case kListBadFile:
      return "a file line that is not size, CRC-32 and a name inside the folder";
    case kListBadShortcut:
      return "a shortcut line that is not a name, a file inside the folder and arguments";
    case kListBadId:
      return "no id that can name a registry key";
    case kListNoName:
      return "no name";
    case kListBadIcon:
      return "an icon that is no file inside the folder";
  }
  return "a problem";
}
