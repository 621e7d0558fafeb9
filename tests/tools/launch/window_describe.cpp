#include "window_describe.h"

#include "json_text.h"

namespace {

const UINT kAnswerMs = 500;
// A licence in a rich edit control can be long; a line of this size is still easy to parse.
const DWORD_PTR kMaxText = 256 * 1024;

BOOL CALLBACK CollectControl(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
  return TRUE;
}

std::string LocalWindowText(HWND window) {
  char text[1024] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

void AppendField(std::string &out, const char *name) {
  if (out.back() != '{') out += ',';
  out += '"';
  out += name;
  out += "\":";
}

// [left, top, right, bottom] in screen pixels.
void AppendRect(std::string &out, const RECT &rect) {
  out += '[' + std::to_string(rect.left) + ',' + std::to_string(rect.top) + ',' +
         std::to_string(rect.right) + ',' + std::to_string(rect.bottom) + ']';
}

// The client area in screen pixels: what the window's controls must lie within to be seen whole.
RECT ClientRect(HWND window) {
  RECT rect = {};
  GetClientRect(window, &rect);
  MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT *>(&rect), 2);
  return rect;
}

RECT OuterRect(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return rect;
}

// The font a window's controls draw their texts in. Their own font cannot be asked for: under
// Wine, WM_GETFONT from another process answers 0, and a font handle means nothing outside the
// process that made it. So the launcher makes the same font itself. A message box (Wine's has its
// text as static 0xFFFF) uses the system's message font; every other dialog of the programs
// tested, property sheets included, is laid out in "MS Shell Dlg" at 8 points (DS_SHELLFONT),
// which scales with the screen's DPI.
HFONT MakeWindowFont(HWND window) {
  if (GetDlgItem(window, 0xFFFF)) {
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      return CreateFontIndirectA(&metrics.lfMessageFont);
    }
  }
  HDC screen = GetDC(nullptr);
  int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                     "MS Shell Dlg");
}

enum class Fit { Fits, Cut, NotText };

// Whether CONTROL's text is shown whole in its client area, measured as Wine's static and button
// controls draw it: a static of style SS_LEFT, SS_CENTER or SS_RIGHT wraps at word breaks and
// must not need more lines than it is high; another text static and a push button show one line,
// a button inside its 2-pixel edge. '&' marks the next letter's mnemonic and takes no room, except
// in an SS_NOPREFIX static. Texts that are shortened with an ellipsis on purpose, edits, rich
// edits and pictures have no fit to report.
Fit TextFit(HWND control, const std::string &text, HDC dc) {
  std::string cls = WindowClass(control);
  LONG style = GetWindowLongA(control, GWL_STYLE);
  RECT client = {};
  GetClientRect(control, &client);
  UINT format = DT_CALCRECT | DT_EXPANDTABS;
  int edge = 0;
  if (lstrcmpiA(cls.c_str(), "Static") == 0) {
    LONG type = style & SS_TYPEMASK;
    if (type > SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP) return Fit::NotText;
    if (style & SS_ELLIPSISMASK) return Fit::NotText;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    format |= type <= SS_RIGHT ? DT_WORDBREAK : DT_SINGLELINE;
  } else if (lstrcmpiA(cls.c_str(), "Button") == 0) {
    LONG type = style & BS_TYPEMASK;
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) return Fit::NotText;
    format |= DT_SINGLELINE;
    edge = 2;
  } else {
    return Fit::NotText;
  }
  int width = client.right - 2 * edge, height = client.bottom - 2 * edge;
  RECT need = {0, 0, width, 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &need, format);
  return need.right <= width && need.bottom <= height ? Fit::Fits : Fit::Cut;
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
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = MakeWindowFont(window);
  HGDIOBJ before = SelectObject(dc, font);
  for (HWND control : Controls(window)) {
    if (!first) out += ',';
    first = false;
    out += '{';
    AppendField(out, "id");
    out += std::to_string(GetDlgCtrlID(control));
    AppendField(out, "class");
    AppendJsonString(out, WindowClass(control));
    std::string text = WindowText(control);
    AppendField(out, "text");
    AppendJsonString(out, text);
    AppendField(out, "enabled");
    out += IsWindowEnabled(control) ? "true" : "false";
    AppendField(out, "visible");
    out += IsWindowVisible(control) ? "true" : "false";
    AppendField(out, "rect");
    AppendRect(out, OuterRect(control));
    Fit fit = TextFit(control, text, dc);
    AppendField(out, "fits");
    out += fit == Fit::NotText ? "null" : fit == Fit::Fits ? "true" : "false";
    out += '}';
  }
  SelectObject(dc, before);
  DeleteObject(font);
  DeleteDC(dc);
  out += "]}";
  return out;
}

bool ShowsText(HWND window, const std::string &text) {
  if (WindowText(window).find(text) != std::string::npos) return true;
  for (HWND control : Controls(window)) {
    if (IsWindowVisible(control) && WindowText(control).find(text) != std::string::npos)
      return true;
  }
  return false;
}
