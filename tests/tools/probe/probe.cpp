// probe.exe: a follow-up program for the tests that records how it was started. Its command line
// is what the tests measure, so it takes its orders from the environment (the stub passes its own
// on, and the launcher's --env sets that):
//   SATCHEL_PROBE_LOG=FILE        append one JSON line per event to FILE; without it nothing is
//                                 written
//   SATCHEL_PROBE_WAIT=MS         wait MS milliseconds before ending
//   SATCHEL_PROBE_UNTIL=FILE      wait until FILE exists before ending
//   SATCHEL_PROBE_WINDOW=CAPTION  show a window with CAPTION and run until it is closed
//   SATCHEL_PROBE_EXIT=CODE       exit with CODE (signed decimal; 0 without it)
// The lines, each one JSON object:
//   {"event": "start", "command_line": GetCommandLineA(), "directory": the current directory,
//    "use_show_window": STARTF_USESHOWWINDOW set, "show_window": wShowWindow, "path": its own
//    file}
//   {"event": "end", "siblings": [names in the probe's own folder, sorted]}  as it ends
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../launch/json_text.h"

namespace {

std::string Environment(const char *name) {
  char value[1024];
  DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length && length < sizeof value ? std::string(value, length) : std::string();
}

std::string OwnPath() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, sizeof path);
  return path;
}

void AppendPair(std::string &line, const char *key, const std::string &jsonValue) {
  line += line.size() > 1 ? ", \"" : "\"";
  line += key;
  line += "\": " + jsonValue;
}

std::string JsonString(const std::string &text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

// Appends LINE to the log. Opened for each line and shared, so that a test reading the log while
// the probe waits sees the start line at once.
void Log(std::string line) {
  std::string path = Environment("SATCHEL_PROBE_LOG");
  if (path.empty()) return;
  line += "}\r\n";
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

void LogStart() {
  char directory[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof directory, directory);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  std::string line = "{";
  AppendPair(line, "event", "\"start\"");
  AppendPair(line, "command_line", JsonString(GetCommandLineA()));
  AppendPair(line, "directory", JsonString(directory));
  AppendPair(line, "use_show_window", (startup.dwFlags & STARTF_USESHOWWINDOW) ? "true" : "false");
  AppendPair(line, "show_window", std::to_string(startup.wShowWindow));
  AppendPair(line, "path", JsonString(OwnPath()));
  Log(line);
}

// The names in the probe's own folder as it ends: after a shutdown clean-up of the working folder
// the probe is there alone.
void LogEnd() {
  std::string folder = OwnPath();
  folder.erase(folder.find_last_of('\\') + 1);
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  std::sort(names.begin(), names.end());
  std::string list = "[";
  for (const std::string &name : names) {
    if (list.size() > 1) list += ", ";
    AppendJsonString(list, name);
  }
  std::string line = "{";
  AppendPair(line, "event", "\"end\"");
  AppendPair(line, "siblings", list + "]");
  Log(line);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RunWindow(HINSTANCE instance, const std::string &caption) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = "SatchelProbe";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "SatchelProbe", caption.c_str(), WS_OVERLAPPEDWINDOW, 100, 100,
                                320, 120, nullptr, nullptr, instance, nullptr);
  // SW_SHOWDEFAULT takes the show command the starter put in the start-up information.
  ShowWindow(window, SW_SHOWDEFAULT);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void WaitForFile(const std::string &path) {
  while (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(50);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  LogStart();
  std::string caption = Environment("SATCHEL_PROBE_WINDOW");
  if (!caption.empty()) RunWindow(instance, caption);
  std::string until = Environment("SATCHEL_PROBE_UNTIL");
  if (!until.empty()) WaitForFile(until);
  std::string wait = Environment("SATCHEL_PROBE_WAIT");
  if (!wait.empty()) Sleep(static_cast<DWORD>(std::strtoul(wait.c_str(), nullptr, 10)));
  LogEnd();
  return static_cast<int>(std::strtol(Environment("SATCHEL_PROBE_EXIT").c_str(), nullptr, 10));
}
