// holder.exe FOLDER NAME STOP: holds the first file NAME that appears in a subfolder of FOLDER (a
// run's working folder in its TEMP) as another program would, open for reading and writing with
// every kind of sharing, until the file STOP exists, then ends. Prints "ready" once it looks, and
// "held PATH" once it holds. The stub can go on writing the file (its sharing allows that) but not
// open it for writing without write sharing, as the segment decipher does. The test makes STOP
// once the run it holds the file against has ended, however long that took: the hold is a
// handshake, not a time. Ends with 1, holding nothing, when STOP appears first or after five
// minutes (a test that was killed).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
bool Exists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FindIn(const std::string &folder, const char *name) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "";
  std::string path;
  do {
    std::string entry = found.cFileName;
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || entry == "." || entry == "..")
      continue;
    std::string candidate = folder + "\\" + entry + "\\" + name;
    if (Exists(candidate)) path = candidate;
  } while (path.empty() && FindNextFileA(search, &found));
  FindClose(search);
  return path;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: holder FOLDER NAME STOP\n");
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  DWORD start = GetTickCount();
  auto expired = [start] { return GetTickCount() - start > 300000; };
  for (;;) {
    std::string path = FindIn(argv[1], argv[2]);
    if (!path.empty()) {
      HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        std::printf("held %s\n", path.c_str());
        std::fflush(stdout);
        while (!Exists(argv[3]) && !expired()) Sleep(20);
        CloseHandle(file);
        return 0;
      }
    }
    if (Exists(argv[3]) || expired()) return 1;
    Sleep(1);
  }
}
