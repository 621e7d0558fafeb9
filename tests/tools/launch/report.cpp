#include "report.h"

#include <windows.h>

void Report(const std::string &line) {
  // WriteFile rather than stdio: the C runtime's text mode would turn "\n" into "\r\n", and its
  // buffer would hold lines back when stdout is a pipe.
  std::string out = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written,
            nullptr);
}
