#include "window_describe.h"

#include "json_text.h"

namespace {

const UINT kAnswerMs = 500;
// A licence in a rich edit control can be long; a line of this size is still easy to parse.
const DWORD_PTR kMaxText = 256 * 1024;

BOOL CALLBACK CollectControl(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

std::string LocalWindowText(HWND window) {
  char text[1024] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

void AppendField(std::string& out, const char* name) {
  if (out.back() != '{') out += ',';
  out += '"';
  out += name;
  out += "\":";
}

// [left, top, right, bottom] in screen pixels.
void AppendRect(std::string& out, const RECT& rect) {
  out += '[' + std::to_string(rect.left) + ',' + std::to_string(rect.top) + ',' +
         std::to_string(rect.right) + ',' + std::to_string(rect.bottom) + ']';
}

// The client area in screen pixels: what the window's controls must lie within to be seen whole.
RECT ClientRect(HWND window) {
  RECT rect = {};
  GetClientRect(window, &rect);
  MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT OuterRect(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return rect;
}

}  // namespace

std::string WindowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &length)) {
    return LocalWindowText(window);
  }
  if (length > kMaxText) length = kMaxText;
  // A rich edit control counts characters, not bytes, and under Wine it tells another process
  // a length of 0 for a text with double-byte characters; a buffer that is too small gets none
  // of the text. So the buffer has room for two bytes a character, and never less than 1024.
  DWORD_PTR room = 2 * length < 1024 ? 1024 : 2 * length;
  std::string text(room + 1, '\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, room + 1, reinterpret_cast<LPARAM>(&text[0]),
                           SMTO_ABORTIFHUNG, kAnswerMs, &copied)) {
    return LocalWindowText(window);
  }
  text.resize(copied < room ? copied : room);
  return text;
}

std::string WindowClass(HWND window) {
  char name[256] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::vector<HWND> Controls(HWND window) {
  std::vector<HWND> controls;
  EnumChildWindows(window, CollectControl, reinterpret_cast<LPARAM>(&controls));
  return controls;
}

std::string DescribeWindow(HWND window) {
  std::string out = "{";
  AppendField(out, "caption");
  AppendJsonString(out, WindowText(window));
  AppendField(out, "class");
  AppendJsonString(out, WindowClass(window));
  // Whether the window takes input (a wizard is disabled while its install run works), and the
  // caption of its owner, empty when it has none.
  AppendField(out, "enabled");
  out += IsWindowEnabled(window) ? "true" : "false";
  AppendField(out, "owner");
  HWND owner = GetWindow(window, GW_OWNER);
  AppendJsonString(out, owner ? WindowText(owner) : "");
  AppendField(out, "rect");
  AppendRect(out, OuterRect(window));
  AppendField(out, "client");
  AppendRect(out, ClientRect(window));
  AppendField(out, "children");
  out += '[';
  bool first = true;
  for (HWND control : Controls(window)) {
    if (!first) out += ',';
    first = false;
    out += '{';
    AppendField(out, "id");
    out += std::to_string(GetDlgCtrlID(control));
    AppendField(out, "class");
    AppendJsonString(out, WindowClass(control));
    AppendField(out, "text");
    AppendJsonString(out, WindowText(control));
    AppendField(out, "enabled");
    out += IsWindowEnabled(control) ? "true" : "false";
    AppendField(out, "visible");
    out += IsWindowVisible(control) ? "true" : "false";
    AppendField(out, "rect");
    AppendRect(out, OuterRect(control));
    out += '}';
  }
  out += "]}";
  return out;
}

bool ShowsText(HWND window, const std::string& text) {
  if (WindowText(window).find(text) != std::string::npos) return true;
  for (HWND control : Controls(window)) {
    if (IsWindowVisible(control) && WindowText(control).find(text) != std::string::npos) return true;
  }
  return false;
}
