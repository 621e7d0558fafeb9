// The program under test and the processes it starts. They are kept together in a job object, so
// that the windows of a program it runs (a follow-up command, say) count as its own and so that a
// time-out, or the launcher's end, ends them all.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;
  ~ChildProcess();

  // Returns an empty string on success, otherwise why the program did not start. SHOW_COMMAND -1
  // leaves STARTF_USESHOWWINDOW clear, as a command prompt does.
  std::string Start(const std::string &commandLine, const std::string &workDir, int showCommand);
  // Waits up to MILLISECONDS; true once the program itself has ended.
  bool WaitExit(DWORD milliseconds);
  // The full 32-bit exit code, signed.
  int ExitCode() const;
  // Ends the program and everything it started, with CODE as exit code.
  void Terminate(UINT code);
  // The visible top-level windows of the program's processes, and those owned by their windows.
  std::vector<HWND> Windows();
  // Every top-level window of the program's own process, hidden ones included: what the system
  // tells when the session ends.
  std::vector<HWND> TopLevelWindows();

 private:
  static BOOL CALLBACK CollectWindow(HWND window, LPARAM self);
  static BOOL CALLBACK CollectTopLevelWindow(HWND window, LPARAM self);
  void RefreshProcessIds();
  bool OwnsProcess(DWORD processId) const;
  bool Belongs(HWND window) const;

  HANDLE process_ = nullptr;
  HANDLE job_ = nullptr;  // stays null where jobs are refused; then only the program itself counts
  DWORD processId_ = 0;
  std::vector<DWORD> processIds_;
  std::vector<HWND> found_;
};
