/*
 * Converts between VersionDetails and the bytes of a Windows version resource, a tree of nodes
 * that each hold a length, a key, a value and children. BuildVersionResource assembles a Node tree
 * and Serialize flattens it recursively; ReadVersionResource walks the same layout in place
 * through NodeView offsets and copies a value only when its text is wanted. Both directions rely
 * on the same six-byte header and on Align4, so a change to the layout has to be made on both
 * sides. ParseVersionNumbers and VersionText handle the dotted text form and do not touch the
 * resource.
 */
#include "version_info.h"

#include <fmt/format.h>

#include "package_format.h"
#include "platform/satchel_error.h"
#include "platform/utf16_text.h"

namespace {
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD, kFixedInfoVersion = 0x00010000;
constexpr uint32_t kFixedInfoSize = 52;
constexpr uint32_t kFileFlagsMask = 0x3F;  // VS_FFI_FILEFLAGSMASK
constexpr uint32_t kOsWindows32 = 0x4;     // VOS__WINDOWS32
constexpr uint32_t kFileTypeApp = 1;       // VFT_APP
constexpr uint16_t kBinary = 0, kText = 1;
constexpr uint32_t kNodeHeader = 6;
// The key spells the two constants below in hexadecimal: 0409 is the language and 04B0 is 1200.
// The Translation value is written from those constants, so the three must change together.
const char16_t kStringTableKey[] = u"040904B0";  // English (United States), code page 1200
constexpr uint16_t kCodePageUnicode = 1200;
constexpr uint16_t kLanguageEnglishUs = 0x0409;

// Rounds up to a multiple of four: 38 gives 40, and 40 stays 40.
size_t Align4(size_t n) { return (n + 3) & ~(size_t)3; }

// One node of the resource: its header, key, value and the nodes below it, each at a 4-byte
// boundary from the start of the resource.
struct Node {
  std::u16string key;
  uint16_t type = kBinary;
  uint16_t valueLength = 0;  // bytes for binary values, characters for texts
  std::vector<uint8_t> value;
  std::vector<Node> children;
};

// Appends the text as little-endian UTF-16 with a terminating zero, so even an empty text takes
// two bytes.
void PutText(std::vector<uint8_t> &out, const std::u16string &text) {
  for (char16_t c : text) out.push_back((uint8_t)c), out.push_back((uint8_t)(c >> 8));
  out.push_back(0), out.push_back(0);
}

// Lays out a node and, recursively, its children. A child is padded relative to its own start,
// which stays correct in the whole because it is appended at a multiple of four. The Translation
// node, for example, has 6 bytes of header and 24 of key, is padded to 32 and ends at 36 with its
// value.
std::vector<uint8_t> Serialize(const Node &node) {
  std::vector<uint8_t> out(kNodeHeader, 0);
  PutU16(&out[2], node.valueLength);
  PutU16(&out[4], node.type);
  PutText(out, node.key);
  out.resize(Align4(out.size()), 0);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const Node &child : node.children) {
    // This padding falls between siblings: it counts in the parent's length but not in that of the
    // child before it, so a reader has to align again after each child.
    out.resize(Align4(out.size()), 0);
    std::vector<uint8_t> bytes = Serialize(child);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  // The length field has 16 bits. The check runs at every level, so an oversized child is refused
  // before its parent is finished.
  if (out.size() > 0xFFFF)
    throw SatchelError(kExitBadInput, "the version details take more than 64 KiB; shorten them");
  // The length can only be filled in now that the children are in place.
  PutU16(&out[0], (uint16_t)out.size());
  return out;
}

Node StringNode(const std::string &key, const std::string &text) {
  Node node;
  Utf8ToUtf16(key, &node.key);
  node.type = kText;
  std::u16string value;
  if (!Utf8ToUtf16(text, &value))
    throw SatchelError(
        kExitBadInput,
        fmt::format("the version detail {} is not valid UTF-8; give it in UTF-8", key));
  PutText(node.value, value);
  // A text's length counts characters with the terminator, so "1.0" gives 4. The cap keeps the
  // cast from wrapping; a text that long is then refused by Serialize for its size.
  node.valueLength = (uint16_t)std::min<size_t>(value.size() + 1, 0xFFFF);
  return node;
}

void PutNumbers(uint8_t *at, const VersionNumbers &n) {
  PutU32(at, (uint32_t)n[0] << 16 | n[1]);
  PutU32(at + 4, (uint32_t)n[2] << 16 | n[3]);
}

VersionNumbers NumbersAt(const uint8_t *at) {
  return {(uint16_t)(GetU32(at) >> 16), (uint16_t)GetU32(at), (uint16_t)(GetU32(at + 4) >> 16),
          (uint16_t)GetU32(at + 4)};
}

// A node read in place: where its value and children lie in the resource.
struct NodeView {
  std::u16string key;
  uint16_t type = 0;
  // The positions count from the start of the resource. childrenAt can lie up to three bytes past
  // end through its alignment, which Children takes as no children.
  size_t valueAt = 0, valueBytes = 0, childrenAt = 0, end = 0;
};

// Fills node from the header at offset at, or returns false when the node does not fit below limit
// or its key has no terminator inside it. After false, node may be partly filled.
bool ViewNode(const std::vector<uint8_t> &d, size_t at, size_t limit, NodeView *node) {
  if (at + kNodeHeader > limit) return false;
  const size_t length = GetU16(&d[at]);
  // The lower bound also keeps the walk in Children moving: a length of 0 would bring it back to
  // the same node.
  if (length < kNodeHeader || at + length > limit) return false;
  node->end = at + length;
  const uint16_t valueLength = GetU16(&d[at + 2]);
  node->type = GetU16(&d[at + 4]);
  node->key.clear();
  size_t p = at + kNodeHeader;
  for (;; p += 2) {
    if (p + 2 > node->end) return false;
    if (GetU16(&d[p]) == 0) break;
    node->key += (char16_t)GetU16(&d[p]);
  }
  node->valueAt = Align4(p + 2);
  node->valueBytes = node->type == kText ? valueLength * 2u : valueLength;
  // Some writers count a text's length in bytes; the value never reaches past the node.
  if (node->valueAt > node->end) node->valueAt = node->end;
  node->valueBytes = std::min(node->valueBytes, node->end - node->valueAt);
  node->childrenAt = Align4(node->valueAt + node->valueBytes);
  return true;
}

// Stops without an error at the first child that cannot be viewed and returns those before it.
std::vector<NodeView> Children(const std::vector<uint8_t> &d, const NodeView &parent) {
  std::vector<NodeView> children;
  NodeView child;
  for (size_t at = parent.childrenAt; at < parent.end && ViewNode(d, at, parent.end, &child);
       at = Align4(child.end))
    children.push_back(child);
  return children;
}

// Ends at the first zero character or at the end of the value, so a value length that is too large
// adds nothing to a terminated text.
std::string TextOf(const std::vector<uint8_t> &d, const NodeView &node) {
  std::u16string text;
  for (size_t p = node.valueAt; p + 2 <= node.valueAt + node.valueBytes && GetU16(&d[p]); p += 2)
    text += (char16_t)GetU16(&d[p]);
  return Utf16ToUtf8(text);
}
}  // namespace

bool ParseVersionNumbers(const std::string &text, VersionNumbers *numbers, std::string *why) {
  *numbers = {};
  size_t i = 0;
  for (unsigned part = 0;; part++) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
      *why = part == 0 ? "does not start with a number (give it as 1.2.3.4)" : "";
      return part > 0;
    }
    // A digit is already known to stand here, so this is a fifth number and not just a trailing
    // dot.
    if (part == 4) {
      *why = "has more than four numbers (at most 1.2.3.4)";
      return false;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
      value = value * 10 + (uint32_t)(text[i] - '0');
      // Checking after each digit keeps value far below the 32-bit limit, however long the run of
      // digits.
      if (value > 0xFFFF) {
        *why = "has a number over 65535, the largest a version part holds";
        return false;
      }
    }
    (*numbers)[part] = (uint16_t)value;
    // A dot continues the version only when a digit follows it, so "1.2." is accepted as 1.2.0.0.
    if (i + 1 >= text.size() || text[i] != '.' || text[i + 1] < '0' || text[i + 1] > '9')
      return true;
    i++;
  }
}

std::string VersionText(const VersionNumbers &n) {
  return fmt::format("{}.{}.{}.{}", n[0], n[1], n[2], n[3]);
}

// Adding a child copies it, so each node is completed before it goes into its parent. Bytes of the
// fixed part that are not set here stay zero.
std::vector<uint8_t> BuildVersionResource(const VersionDetails &details) {
  Node root;
  root.key = u"VS_VERSION_INFO";
  root.valueLength = kFixedInfoSize;
  root.value.assign(kFixedInfoSize, 0);
  uint8_t *fixed = root.value.data();
  PutU32(fixed, kFixedInfoSignature);
  PutU32(fixed + 4, kFixedInfoVersion);
  PutNumbers(fixed + 8, details.fileVersion);
  PutNumbers(fixed + 16, details.productVersion);
  PutU32(fixed + 24, kFileFlagsMask);
  PutU32(fixed + 32, kOsWindows32);
  PutU32(fixed + 36, kFileTypeApp);

  Node table;
  table.key = kStringTableKey;
  table.type = kText;
  for (const auto &[key, text] : details.strings) table.children.push_back(StringNode(key, text));
  Node strings;
  strings.key = u"StringFileInfo";
  strings.type = kText;
  strings.children.push_back(table);

  Node translation;
  translation.key = u"Translation";
  translation.valueLength = 4;
  translation.value.assign(4, 0);
  PutU16(&translation.value[0], kLanguageEnglishUs);
  PutU16(&translation.value[2], kCodePageUnicode);
  Node vars;
  vars.key = u"VarFileInfo";
  vars.type = kText;
  vars.children.push_back(translation);

  root.children.push_back(strings);
  root.children.push_back(vars);
  return Serialize(root);
}

bool ReadVersionResource(const std::vector<uint8_t> &bytes, VersionDetails *details,
                         std::string *why) {
  *details = VersionDetails{};
  NodeView root;
  if (!ViewNode(bytes, 0, bytes.size(), &root) || root.key != u"VS_VERSION_INFO") {
    *why = "is cut short or does not start with VS_VERSION_INFO";
    return false;
  }
  // The size is tested first, so the signature and both version fields, which end at byte 24, are
  // read within the value.
  if (root.valueBytes < kFixedInfoSize || GetU32(&bytes[root.valueAt]) != kFixedInfoSignature) {
    *why = "has no fixed part with its signature";
    return false;
  }
  details->fileVersion = NumbersAt(&bytes[root.valueAt + 8]);
  details->productVersion = NumbersAt(&bytes[root.valueAt + 16]);
  // VarFileInfo is passed over, and the strings of all tables go into one list, so a key can
  // appear more than once when there are several languages.
  for (const NodeView &info : Children(bytes, root)) {
    if (info.key != u"StringFileInfo") continue;
    for (const NodeView &table : Children(bytes, info))
      for (const NodeView &string : Children(bytes, table))
        details->strings.emplace_back(Utf16ToUtf8(string.key), TextOf(bytes, string));
  }
  return true;
}
