// file-facts.exe: what Windows reports about files, for tests that check restored attributes and
// times through the system's own view (Wine keeps some attributes outside the Unix mode bits).
//   file-facts.exe PATH...
// prints one line per PATH: the attributes, the last-write and the creation time as FILETIME
// values, all in hexadecimal, then the path; or `missing PATH` when the system has no such file.
#include <windows.h>

#include <cstdio>

namespace {

unsigned long long Ticks(const FILETIME &time) {
  return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(argv[i], GetFileExInfoStandard, &data)) {
      std::printf("missing %s\n", argv[i]);
      continue;
    }
    std::printf("%08lx %016llx %016llx %s\n", data.dwFileAttributes, Ticks(data.ftLastWriteTime),
                Ticks(data.ftCreationTime), argv[i]);
  }
  return 0;
}
