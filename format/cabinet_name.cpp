#include "cabinet_name.h"

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsReplaced(uint8_t c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

// Windows opens a device for these base names (the part before the first dot, trailing spaces
// ignored) in every folder.
bool IsDeviceName(const char *component, uint32_t length) {
  uint32_t base = 0;
  while (base < length && component[base] != '.') base++;
  while (base > 0 && component[base - 1] == ' ') base--;
  char upper[8];
  if (base < 3 || base > 7) return false;
  for (uint32_t i = 0; i < base; i++) upper[i] = Upper(component[i]);
  auto is = [&](const char *word) {
    uint32_t i = 0;
    for (; word[i]; i++)
      if (i >= base || upper[i] != word[i]) return false;
    return i == base;
  };
  if (is("CON") || is("PRN") || is("AUX") || is("NUL") || is("CONIN$") || is("CONOUT$"))
    return true;
  // Windows takes the Latin-1 superscripts for digits here too ("COM\xB9" is COM1's twin in code
  // page 1252); in other code pages these bytes are letters, and the '_' only renames the file.
  uint8_t digit = (uint8_t)upper[3];
  bool superscript = digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
  if (base == 4 && ((digit >= '0' && digit <= '9') || superscript)) {
    upper[3] = 0;
    return (upper[0] == 'C' && upper[1] == 'O' && upper[2] == 'M') ||
           (upper[0] == 'L' && upper[1] == 'P' && upper[2] == 'T');
  }
  return false;
}

struct Writer {
  char *out;
  uint32_t capacity, length;
  bool overflow;
  void Put(char c) {
    if (length + 1 >= capacity) {
      overflow = true;
      return;
    }
    out[length++] = c;
  }
};

// Appends one component (bytes [begin, end) of the name), cleaned; returns false when nothing of
// it is left. A drive component ("C:") is dropped only at the very start of the name.
bool PutComponent(Writer &w, const char *begin, const char *end, bool first, bool separator,
                  LeadByteTest isLeadByte) {
  uint32_t length = (uint32_t)(end - begin);
  if (first && length == 2 && ((Upper(begin[0]) >= 'A' && Upper(begin[0]) <= 'Z')) &&
      begin[1] == ':')
    return false;
  // Trailing dots and spaces go: Windows strips them, so "..", "..." and ". ." all name nothing.
  // Walked from the start: a trail byte may hold a lead-byte value (88 9F is one character of
  // code page 932), so the byte before a final dot does not tell whether the dot is a character.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < length; i++) {
    if (isLeadByte && isLeadByte((uint8_t)begin[i]) && i + 1 < length) {
      kept = ++i + 1;
    } else if (begin[i] != '.' && begin[i] != ' ') {
      kept = i + 1;
    }
  }
  length = kept;
  if (length == 0) return false;
  if (separator) w.Put('\\');
  if (IsDeviceName(begin, length)) w.Put('_');
  for (uint32_t i = 0; i < length; i++) {
    uint8_t c = (uint8_t)begin[i];
    if (isLeadByte && isLeadByte(c) && i + 1 < length) {
      w.Put((char)c);
      w.Put(begin[++i]);
      continue;
    }
    w.Put(IsReplaced(c) ? '_' : (char)c);
  }
  return true;
}

// The end of the component that starts at p: the next separator that is not a trail byte.
const char *ComponentEnd(const char *p, LeadByteTest isLeadByte) {
  while (*p && !IsSeparator(*p)) {
    if (isLeadByte && isLeadByte((uint8_t)*p) && p[1]) p++;
    p++;
  }
  return p;
}
}  // namespace

CabinetNameStatus SafeCabinetName(const char *name, int keepFolders, char *out, uint32_t capacity,
                                  LeadByteTest isLeadByte) {
  if (capacity == 0) return kNameTooLong;
  out[0] = 0;
  // Without folders only the last non-empty component counts: find where it begins.
  const char *from = name;
  if (!keepFolders) {
    for (const char *p = name; *p;) {
      const char *end = ComponentEnd(p, isLeadByte);
      Writer probe = {out, capacity, 0, false};
      if (PutComponent(probe, p, end, p == name, false, isLeadByte)) from = p;
      p = *end ? end + 1 : end;
    }
    out[0] = 0;
  }
  Writer w = {out, capacity, 0, false};
  bool any = false;
  for (const char *p = from; *p;) {
    const char *end = ComponentEnd(p, isLeadByte);
    if (PutComponent(w, p, end, p == name, any, isLeadByte)) {
      any = true;
      if (!keepFolders) break;
    }
    p = *end ? end + 1 : end;
  }
  if (w.overflow) {
    out[0] = 0;
    return kNameTooLong;
  }
  out[w.length] = 0;
  return any ? kNameOk : kNameEmpty;
}
