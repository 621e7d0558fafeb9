#include "name_bytes.h"

namespace {
int Lead932(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
int LeadChineseKorean(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
}  // namespace

LeadByteTest LeadByteTestOf(unsigned codePage) {
  if (codePage == 932) return Lead932;
  if (codePage == 936 || codePage == 949 || codePage == 950) return LeadChineseKorean;
  return nullptr;
}

uint32_t CharacterBytes(const char *text, uint32_t left, LeadByteTest isLeadByte) {
  return isLeadByte && left > 1 && isLeadByte((uint8_t)text[0]) ? 2 : 1;
}

uint32_t PartEnd(const char *name, uint32_t length, uint32_t from, LeadByteTest isLeadByte) {
  uint32_t at = from;
  while (at < length && name[at] != '\\') at += CharacterBytes(name + at, length - at, isLeadByte);
  return at < length ? at : length;
}

uint32_t LastPartStart(const char *name, uint32_t length, LeadByteTest isLeadByte) {
  uint32_t start = 0;
  for (uint32_t end; (end = PartEnd(name, length, start, isLeadByte)) < length;) start = end + 1;
  return start;
}
