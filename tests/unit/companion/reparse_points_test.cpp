// Reparse points as Windows reports them, which Wine cannot make: the stand-ins give the install
// folder, a folder in it, an installed file and the install list FILE_ATTRIBUTE_REPARSE_POINT
// and a tag, in their folder entries (FindFirstFile's dwReserved0) and through their handles
// (FileAttributeTagInfo). OneDrive keeps such folders and files, and deduplication and WOF make
// them; only the links among them may stop the removal.
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "companion_test_support.h"
#include "crc32.h"
#include "file_removal.h"
#include "import_hooks.h"
#include "reparse_tag_cases.h"
#include "install_folder.h"
#include "install_list.h"

namespace {
typedef std::tuple<DWORD, DWORD, DWORD> FileId;  // volume, index high and low
std::map<std::wstring, DWORD> taggedPaths;       // in lower case
std::map<FileId, DWORD> taggedFiles;

decltype(&GetFileAttributesW) realAttributes;
decltype(&FindFirstFileW) realFind;
decltype(&GetFileInformationByHandle) realInformation;
decltype(&GetFileInformationByHandleEx) realInformationEx;

std::wstring Lower(std::wstring text) {
  CharLowerBuffW(&text[0], (DWORD)text.size());
  return text;
}

const DWORD *TagOfPath(const wchar_t *path) {
  auto found = taggedPaths.find(Lower(path));
  return found == taggedPaths.end() ? nullptr : &found->second;
}

const DWORD *TagOfHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION *info) {
  if (!realInformation(handle, info)) return nullptr;
  auto found = taggedFiles.find(
      FileId{info->dwVolumeSerialNumber, info->nFileIndexHigh, info->nFileIndexLow});
  return found == taggedFiles.end() ? nullptr : &found->second;
}

DWORD WINAPI TaggedAttributes(LPCWSTR path) {
  DWORD attributes = realAttributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && TagOfPath(path))
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes;
}

HANDLE WINAPI TaggedFind(LPCWSTR path, LPWIN32_FIND_DATAW data) {
  HANDLE search = realFind(path, data);
  const DWORD *tag = TagOfPath(path);
  if (search != INVALID_HANDLE_VALUE && tag) {
    data->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    data->dwReserved0 = *tag;
  }
  return search;
}

BOOL WINAPI TaggedInformation(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
  if (!TagOfHandle(handle, info)) return realInformation(handle, info);
  info->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return TRUE;
}

BOOL WINAPI TaggedInformationEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID out,
                                DWORD size) {
  BY_HANDLE_FILE_INFORMATION info;
  const DWORD *tag = TagOfHandle(handle, &info);
  if (kind != FileAttributeTagInfo || !tag) return realInformationEx(handle, kind, out, size);
  FILE_ATTRIBUTE_TAG_INFO *answer = (FILE_ATTRIBUTE_TAG_INFO *)out;
  answer->FileAttributes = info.dwFileAttributes | FILE_ATTRIBUTE_REPARSE_POINT;
  answer->ReparseTag = *tag;
  return TRUE;
}

// While alive, the paths given to Tag are reparse points of their tags.
struct TaggedNames : ImportHooks {
  TaggedNames() {
    realAttributes = Hook("GetFileAttributesW", TaggedAttributes);
    realFind = Hook("FindFirstFileW", TaggedFind);
    realInformation = Hook("GetFileInformationByHandle", TaggedInformation);
    realInformationEx = Hook("GetFileInformationByHandleEx", TaggedInformationEx);
  }
  ~TaggedNames() {
    taggedPaths.clear();
    taggedFiles.clear();
  }
  void Tag(const std::wstring &path, DWORD tag) {
    taggedPaths[Lower(path)] = tag;
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, 7, 0, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, 0);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(realInformation(handle, &info));
    CloseHandle(handle);
    taggedFiles[FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow}] = tag;
  }
};

std::string ListLine(const char *name, const std::string &data) {
  char line[300];
  snprintf(line, sizeof line, "file\t%u\t%08X\t%s\r\n", (unsigned)data.size(),
           Crc32Update(0, (const uint8_t *)data.data(), data.size()), name);
  return line;
}

// An install folder with a folder in it, a file in each and its list; the names to tag.
const wchar_t *const kInstalled[] = {L"\\sub", L"\\sub\\a.txt", L"\\b.txt"};

std::wstring LayOut() {
  std::wstring folder = MakeScratchFolder(L"app");
  CreateDirectoryW((folder + L"\\sub").c_str(), 0);
  WriteFileBytes(folder + L"\\sub\\a.txt", "installed a");
  WriteFileBytes(folder + L"\\b.txt", "installed b");
  WriteFileBytes(folder + L"\\satchel-uninstall.lst",
                 "satchel-uninstall 1\r\nid\tSatchelTags\r\nname\tTags\r\n" +
                     ListLine("b.txt", "installed b") + ListLine("sub\\a.txt", "installed a"));
  return folder;
}

// The listed files of folder removed: how many went, and how many were kept.
std::pair<unsigned, unsigned> Removed(const wchar_t *folder) {
  InstallList list;
  std::pair<unsigned, unsigned> counts{0, 0};
  EXPECT_EQ(kListRead, ReadInstallList(folder, &list));
  RemovalReport report;
  RemoveListedFiles(list, folder, &report);
  RemoveEmptyFolders(list, folder);
  EXPECT_EQ(0u, report.failed);
  counts = {report.removed, report.kept};
  report.keptNames.Release();
  report.failedNames.Release();
  ReleaseInstallList(&list);
  return counts;
}

TEST(ReparsePoints, AnInstallOfReparsePointsIsRemovedUnlessTheyAreLinks) {
  // OneDrive keeps the whole install folder: the folder, what is in it and the list all have
  // the one tag.
  for (const auto &t : kReparseTags) {
    std::wstring folder = LayOut();
    TaggedNames names;
    names.Tag(folder, t.tag);
    names.Tag(folder + L"\\satchel-uninstall.lst", t.tag);
    for (const wchar_t *name : kInstalled) names.Tag(folder + name, t.tag);
    EXPECT_EQ(!t.link, IsPlainFolder(folder.c_str())) << t.what;
    EXPECT_EQ(!t.link, IsRemovableFolder(folder.c_str())) << t.what;
    InstallList list;
    EXPECT_EQ(t.link ? kListDamaged : kListRead, ReadInstallList(folder.c_str(), &list))
        << t.what << ": the list itself";
    ReleaseInstallList(&list);
    if (t.link) continue;
    EXPECT_EQ(std::make_pair(2u, 0u), Removed(folder.c_str())) << t.what;
    EXPECT_FALSE(Exists(folder + L"\\sub")) << t.what << ": the folder left empty goes";
  }
}

TEST(ReparsePoints, LinksInAPlainInstallAreKept) {
  // The install folder and the list plain; the folder in it and the file beside it of the tag.
  for (const auto &t : kReparseTags) {
    std::wstring folder = LayOut();
    TaggedNames names;
    names.Tag(folder + L"\\sub", t.tag);
    names.Tag(folder + L"\\b.txt", t.tag);
    EXPECT_EQ(t.link ? std::make_pair(0u, 2u) : std::make_pair(2u, 0u), Removed(folder.c_str()))
        << t.what;
    for (const wchar_t *name : kInstalled) EXPECT_EQ(t.link, Exists(folder + name)) << t.what;
  }
}
}  // namespace
