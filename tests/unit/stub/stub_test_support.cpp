#include "stub_test_support.h"

#include <stdio.h>
#include <string.h>

#include "base/run_state.h"
#include "base/system_error.h"
#include "startup/startup.h"

void ResetRunState() {
  memset(&runState, 0, sizeof runState);
  memset(&packageSettings, 0, sizeof packageSettings);
  static char scratch[kScratchSize], password[kPasswordSize], working[kPathSize], target[kPathSize],
      root[kPathSize];
  runState.scratchText = scratch;
  runState.password = password;
  runState.workingFolder = working;
  runState.targetFolder = target;
  runState.driveRoot = root;
  scratch[0] = password[0] = working[0] = target[0] = root[0] = 0;
  runState.moduleInstance = GetModuleHandleA(0);
}

std::string MakeScratchFolder(const char *name) {
  // Wine reuses process ids from run to run, so the folder is new only when creating it works.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // Seeded once per process, then raised at every attempt, so two calls with the same name still
  // get different folders.
  static unsigned serial = GetTickCount();
  char path[MAX_PATH];
  do {
    snprintf(path, sizeof path, "%ssatchel-test-%lu-%u-%s", temp, GetCurrentProcessId(), serial++,
             name);
  } while (!CreateDirectoryA(path, 0));
  return path;
}

void WriteFileBytes(const std::string &path, const std::string &bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  DWORD done = 0;
  WriteFile(file, bytes.data(), (DWORD)bytes.size(), &done, 0);
  CloseHandle(file);
}

void UseLanguageFile(const std::string &contents) {
  static std::string path;
  path = MakeScratchFolder("lang") + "\\texts.ini";
  WriteFileBytes(path, contents);
  runState.languageFilePath = &path[0];
}

std::string ReadFileBytes(const std::string &path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  // A file that another handle holds open for writing also reads as missing, because this open
  // shares reading only.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(file, 0), '\0');
  DWORD done = 0;
  if (!bytes.empty()) ReadFile(file, &bytes[0], (DWORD)bytes.size(), &done, 0);
  CloseHandle(file);
  return bytes;
}

std::string NotedFailure() {
  WCHAR noted[kPathSize + 600] = L"";
  AppendFailure(noted, kPathSize + 600);
  // One wide character can take two bytes in a double-byte code page, hence twice the size.
  char text[2 * (kPathSize + 600)] = "";
  WideCharToMultiByte(CP_ACP, 0, noted, -1, text, sizeof text, 0, 0);
  return text;
}

int32_t LoadWithTemp(const std::wstring &path) {
  WCHAR tmp[MAX_PATH], temp[MAX_PATH];
  GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
  GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
  SetEnvironmentVariableW(L"TMP", path.c_str());
  SetEnvironmentVariableW(L"TEMP", path.c_str());
  int32_t result = LoadFolderVariables();
  SetEnvironmentVariableW(L"TMP", tmp);
  SetEnvironmentVariableW(L"TEMP", temp);
  return result;
}

namespace {
struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM context) {
  Search *search = (Search *)context;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char cls[32];
  if (process == search->process && IsWindowVisible(window) &&
      GetClassNameA(window, cls, sizeof cls) && strcmp(cls, "#32770") == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectText(HWND child, LPARAM context) {
  char cls[32], text[1024];
  GetClassNameA(child, cls, sizeof cls);
  if (_stricmp(cls, "Static") == 0 && GetWindowTextA(child, text, sizeof text) > 0) {
    std::string *all = (std::string *)context;
    if (!all->empty()) *all += "\n";
    *all += text;
  }
  return TRUE;
}
}  // namespace

BoxCatcher::BoxCatcher(int answer) : stop_(0), answer_(answer) {
  // The lock must exist before the thread starts, since Watch enters it.
  InitializeCriticalSection(&lock_);
  thread_ = CreateThread(0, 0, Watch, this, 0, 0);
}

BoxCatcher::~BoxCatcher() {
  InterlockedExchange(&stop_, 1);
  // Watch works on this object, so the lock and the list may go only after the thread has ended.
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  DeleteCriticalSection(&lock_);
}

std::vector<SeenBox> BoxCatcher::boxes() const {
  EnterCriticalSection(&lock_);
  std::vector<SeenBox> copy = seen_;
  LeaveCriticalSection(&lock_);
  return copy;
}

DWORD WINAPI BoxCatcher::Watch(void *self) {
  BoxCatcher *catcher = (BoxCatcher *)self;
  // A box stays up until its click is handled; remembering its window keeps the next round from
  // recording it twice.
  HWND answered = 0;
  while (!catcher->stop_) {
    Search search = {GetCurrentProcessId(), 0};
    EnumWindows(FindBox, (LPARAM)&search);
    if (search.found && search.found != answered) {
      SeenBox box;
      char caption[512] = "";
      GetWindowTextA(search.found, caption, sizeof caption);
      box.caption = caption;
      EnumChildWindows(search.found, CollectText, (LPARAM)&box.text);
      // Recorded before the click is posted, so the box is already in the list when the call that
      // showed it returns.
      EnterCriticalSection(&catcher->lock_);
      catcher->seen_.push_back(box);
      LeaveCriticalSection(&catcher->lock_);
      HWND button = GetDlgItem(search.found, catcher->answer_);
      // Without a button of that id, the box gets the command such a button would send.
      if (button)
        PostMessageA(button, BM_CLICK, 0, 0);
      else
        PostMessageA(search.found, WM_COMMAND, (WPARAM)catcher->answer_, 0);
      answered = search.found;
    }
    Sleep(20);
  }
  return 0;
}
