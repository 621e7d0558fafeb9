// satchel.exe among reparse points that are no links, which Wine cannot make: a payload or an
// output folder below a OneDrive-backed Documents is made of them. The stand-ins give the paths
// in tagged FILE_ATTRIBUTE_REPARSE_POINT and their tag in their folder entry.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <map>
#include <string>

#include "import_hooks.h"
#include "platform/platform.h"
#include "reparse_tag_cases.h"

namespace {
std::map<std::wstring, DWORD> tagged;  // lower case, backslashes
decltype(&GetFileAttributesW) realAttributes;
decltype(&FindFirstFileW) realFind;

std::wstring Key(std::wstring path) {
  for (wchar_t &c : path) c = c == L'/' ? L'\\' : c;
  CharLowerBuffW(&path[0], (DWORD)path.size());
  return path;
}

DWORD WINAPI TaggedAttributes(LPCWSTR path) {
  DWORD attributes = realAttributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && tagged.count(Key(path)))
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes;
}

HANDLE WINAPI TaggedFind(LPCWSTR path, LPWIN32_FIND_DATAW data) {
  HANDLE search = realFind(path, data);
  auto found = tagged.find(Key(path));
  if (search != INVALID_HANDLE_VALUE && found != tagged.end()) {
    data->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    data->dwReserved0 = found->second;
  }
  return search;
}

TEST(ReparsePoints, OnlyLinksAreTakenForLinks) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("satchel-tags-" + std::to_string(GetCurrentProcessId()));
  for (const auto &t : kReparseTags) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "sub");
    ImportHooks hooks;
    realAttributes = hooks.Hook("GetFileAttributesW", TaggedAttributes);
    realFind = hooks.Hook("FindFirstFileW", TaggedFind);
    tagged = {{Key(std::filesystem::absolute(root / "sub").wstring()), t.tag}};
    // A payload folder is walked, a folder link refused.
    FileStatus status;
    ASSERT_FALSE(StatusOf(root / "sub", false, &status));
    EXPECT_EQ(t.link ? FileKind::kLink : FileKind::kFolder, status.kind) << t.what;
    // satchel extract writes below a folder of the output, never through a link.
    OutputTree tree;
    bool wasEmpty = false;
    ASSERT_FALSE(tree.Open(root, &wasEmpty));
    NativeFile file;
    size_t failedPart = 0;
    std::error_code ec = tree.CreateOutput({"sub", "a.txt"}, &file, &failedPart);
    EXPECT_EQ(
        t.link ? std::make_error_code(std::errc::too_many_symbolic_link_levels) : std::error_code(),
        ec)
        << t.what;
    if (file.open()) file.Close();
    tagged.clear();
  }
  std::filesystem::remove_all(root);
}
}  // namespace
