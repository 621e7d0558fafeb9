/*
 * Starts a program inside a job object, waits for it or ends it, and finds its windows. Start has
 * to succeed before WaitExit, ExitCode or Terminate is called, because they work on the process
 * handle it stores. Windows first refreshes the list of process ids, then enumerates the desktop
 * and keeps what belongs to them. Both window searches gather into the same found_ member, so each
 * clears it first and returns a copy.
 */
#include "child_process.h"

#include <algorithm>
#include <cstring>

namespace {

// Windows that pop up by themselves from a control and are no window of the program's own.
bool IsControlPopup(HWND window) {
  // If the class name cannot be read, the buffer stays empty and the window counts as an ordinary
  // one.
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return std::strcmp(name, "tooltips_class32") == 0 || std::strcmp(name, "ComboLBox") == 0;
}

HANDLE MakeJob() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  // A process that asks to leave the job may, as Windows' own jobs (the compatibility
  // assistant's) let it: the uninstall companion's copy in TEMP must outlive the program it
  // finishes for.
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

}  // namespace

ChildProcess::~ChildProcess() {
  // Closing the process handle does not end the process; only the job's kill-on-close limit does
  // that.
  if (process_) CloseHandle(process_);
  if (job_) CloseHandle(job_);  // ends whatever the program left running
}

std::string ChildProcess::Start(const std::string &commandLine, const std::string &workDir,
                                int showCommand) {
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // 0 is a real show command (SW_HIDE), so only negative values mean that none was given.
  if (showCommand >= 0) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
  }
  PROCESS_INFORMATION info = {};
  // Suspended until it is in the job, so that nothing it starts escapes the job.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      workDir.empty() ? nullptr : workDir.c_str(), &startup, &info)) {
    return "CreateProcess failed, error " + std::to_string(GetLastError());
  }
  job_ = MakeJob();
  if (job_ && !AssignProcessToJobObject(job_, info.hProcess)) {
    CloseHandle(job_);
    job_ = nullptr;
  }
  // Needed with or without a job: a program left suspended would never run or exit.
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  // The handle stays open so that the exit code can still be read after the program has ended.
  process_ = info.hProcess;
  processId_ = info.dwProcessId;
  return "";
}

bool ChildProcess::WaitExit(DWORD milliseconds) {
  return WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0;
}

int ChildProcess::ExitCode() const {
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  // Codes from 0x80000000 up turn negative: 0xC0000005 becomes -1073741819.
  return static_cast<int>(code);
}

void ChildProcess::Terminate(UINT code) {
  if (job_) TerminateJobObject(job_, code);
  TerminateProcess(process_, code);
  // Termination finishes asynchronously; without this wait ExitCode could still read STILL_ACTIVE
  // (259).
  WaitForSingleObject(process_, 5000);
}

void ChildProcess::RefreshProcessIds() {
  // The program's own id goes in first, so it counts even without a job or when the query below
  // fails. The job may list it again, which does no harm to a plain search.
  processIds_.assign(1, processId_);
  if (!job_) return;
  const DWORD capacity = 256;
  std::vector<char> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + capacity * sizeof(ULONG_PTR));
  auto *list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST *>(buffer.data());
  if (!QueryInformationJobObject(job_, JobObjectBasicProcessIdList, list,
                                 static_cast<DWORD>(buffer.size()), nullptr)) {
    return;
  }
  for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
    processIds_.push_back(static_cast<DWORD>(list->ProcessIdList[i]));
  }
}

bool ChildProcess::OwnsProcess(DWORD processId) const {
  return std::find(processIds_.begin(), processIds_.end(), processId) != processIds_.end();
}

bool ChildProcess::Belongs(HWND window) const {
  // Climbs from the window through its owners. A box of a foreign process owned by the program's
  // window fails the first round and matches in the second.
  for (HWND w = window; w; w = GetWindow(w, GW_OWNER)) {
    DWORD processId = 0;
    GetWindowThreadProcessId(w, &processId);
    if (OwnsProcess(processId)) return true;
  }
  return false;
}

BOOL CALLBACK ChildProcess::CollectWindow(HWND window, LPARAM self) {
  auto *child = reinterpret_cast<ChildProcess *>(self);
  if (IsWindowVisible(window) && !IsControlPopup(window) && child->Belongs(window)) {
    child->found_.push_back(window);
  }
  // FALSE would stop the enumeration at this window.
  return TRUE;
}

std::vector<HWND> ChildProcess::Windows() {
  // Processes join and leave the job between calls, and Belongs only looks at this stored list.
  RefreshProcessIds();
  found_.clear();
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(this));
  return found_;
}

BOOL CALLBACK ChildProcess::CollectTopLevelWindow(HWND window, LPARAM self) {
  auto *child = reinterpret_cast<ChildProcess *>(self);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  // Compares with the program's own id alone, so no refresh of the job's list is needed.
  if (processId == child->processId_) child->found_.push_back(window);
  return TRUE;
}

std::vector<HWND> ChildProcess::TopLevelWindows() {
  found_.clear();
  EnumWindows(CollectTopLevelWindow, reinterpret_cast<LPARAM>(this));
  return found_;
}
