// The readers of a stub's and a package's resources: the resource tree of a section, a .ico
// file, a version resource and an application manifest's execution level. The first input byte
// picks the reader, the rest is its input. Whatever the bytes, each reader gives a result or a
// SatchelError, never a read outside its input; what the tree reader takes, the writer writes
// again and the reader reads back the same.
#include <stdint.h>
#include <stdlib.h>

#include "image/execution_level.h"
#include "image/icon_file.h"
#include "image/resource_tree.h"
#include "image/version_info.h"
#include "platform/satchel_error.h"

namespace {
constexpr uint32_t kSectionRva = 0x10000;

void Tree(const std::vector<uint8_t> &input) {
  ResourceTree tree = ReadResourceTree(input.data(), (uint32_t)input.size(), kSectionRva);
  std::vector<uint8_t> again = WriteResourceTree(tree, kSectionRva);
  if (!(ReadResourceTree(again.data(), (uint32_t)again.size(), kSectionRva) == tree)) abort();
  IconGroupOf(tree);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> input(data + 1, data + size);
  try {
    switch (data[0] % 4) {
      case 0:
        Tree(input);
        break;
      case 1:
        ParseIconFile(input, "fuzz.ico");
        break;
      case 2: {
        VersionDetails details;
        std::string why;
        ReadVersionResource(input, &details, &why);
        break;
      }
      case 3: {
        std::vector<uint8_t> manifest = input;
        if (SetExecutionLevel(manifest, ExecutionLevel::kHighestAvailable) &&
            ExecutionLevelOf(manifest) != "highestAvailable")
          abort();
        break;
      }
    }
  } catch (const SatchelError &) {
  }
  return 0;
}
