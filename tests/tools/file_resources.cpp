// file-resources.exe: what Windows' own functions read from a program file's resources, for tests
// of the icon and version details that satchel pack sets.
//   file-resources.exe PATH
// prints, in UTF-8, one line each:
//   version FILE PRODUCT           the fixed part's numbers, as 1.2.3.4 (GetFileVersionInfo)
//   string KEY VALUE               the texts of the 040904B0 string table (VerQueryValue)
//   groups N                       the icon groups Explorer can show (ExtractIconEx)
//   icon SIZE ID WIDTHxHEIGHT      for SIZE 16, 32, 48 and 256: the image of the first group
//                                  Windows picks (LookupIconIdFromDirectoryEx) and the size of
//                                  the icon it makes of it (CreateIconFromResourceEx)
// and `no version` or `no icon` where there is none. Exit code 1 when the file cannot be loaded.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

void PrintUtf8(const wchar_t *text) {
  char out[1024];
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr) == 0) out[0] = 0;
  std::fputs(out, stdout);
}

void PrintVersion(const wchar_t *path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  std::vector<unsigned char> info(size ? size : 1);
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  if (size == 0 || !GetFileVersionInfoW(path, 0, size, info.data()) ||
      !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length)) {
    std::printf("no version\n");
    return;
  }
  std::printf("version %d.%d.%d.%d %d.%d.%d.%d\n", HIWORD(fixed->dwFileVersionMS),
              LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
              LOWORD(fixed->dwFileVersionLS), HIWORD(fixed->dwProductVersionMS),
              LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
              LOWORD(fixed->dwProductVersionLS));
  static const wchar_t *const kKeys[] = {L"CompanyName",    L"FileDescription", L"FileVersion",
                                         L"LegalCopyright", L"ProductName",     L"ProductVersion"};
  for (const wchar_t *key : kKeys) {
    wchar_t query[64];
    wsprintfW(query, L"\\StringFileInfo\\040904B0\\%s", key);
    wchar_t *value = nullptr;
    if (!VerQueryValueW(info.data(), query, reinterpret_cast<void **>(&value), &length)) continue;
    std::printf("string ");
    PrintUtf8(key);
    std::printf(" ");
    PrintUtf8(value);
    std::printf("\n");
  }
}

void PrintIcons(const wchar_t *path) {
  std::printf("groups %u\n", ExtractIconExW(path, -1, nullptr, nullptr, 0));
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return;
  HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  if (!group) {
    std::printf("no icon\n");
  } else {
    BYTE *directory = static_cast<BYTE *>(LockResource(LoadResource(module, group)));
    for (int side : {16, 32, 48, 256}) {
      int id = LookupIconIdFromDirectoryEx(directory, TRUE, side, side, LR_DEFAULTCOLOR);
      HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));  // RT_ICON
      HICON icon = nullptr;
      if (image)
        icon = CreateIconFromResourceEx(
            static_cast<BYTE *>(LockResource(LoadResource(module, image))),
            SizeofResource(module, image), TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
      ICONINFO parts = {};
      BITMAP bitmap = {};
      if (icon && GetIconInfo(icon, &parts))
        GetObjectW(parts.hbmColor ? parts.hbmColor : parts.hbmMask, sizeof bitmap, &bitmap);
      std::printf("icon %d %d %ldx%ld\n", side, id, bitmap.bmWidth, bitmap.bmHeight);
      if (parts.hbmColor) DeleteObject(parts.hbmColor);
      if (parts.hbmMask) DeleteObject(parts.hbmMask);
      if (icon) DestroyIcon(icon);
    }
  }
  FreeLibrary(module);
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc != 2) {
    std::printf("usage: file-resources.exe PATH\n");
    return 2;
  }
  if (GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES) return 1;
  PrintVersion(argv[1]);
  PrintIcons(argv[1]);
  return 0;
}
