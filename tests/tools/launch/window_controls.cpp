/*
 * Looks through a window's descendants for the control a script means, and works it with window
 * messages that its own thread handles. FindButton can return a hidden control or one that is no
 * button, so Click checks the handle before it acts. Clicks and keys are posted and return at
 * once, while texts and the default-button query are sent and waited for within a time limit.
 * Finders report failure as null, actions as a non-empty string.
 */
#include "window_controls.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "window_describe.h"

namespace {

struct ButtonName {
  const char *text;
  int id;
};
const ButtonName kMessageBoxButtons[] = {
    {"OK", IDOK},
    {"Cancel", IDCANCEL},
    {"Abort", IDABORT},
    {"Retry", IDRETRY},
    {"Ignore", IDIGNORE},
    {"Yes", IDYES},
    {"No", IDNO},
    {"Close", IDCLOSE},
    {"Help", IDHELP},
    {"Try Again", IDTRYAGAIN},
    {"Continue", IDCONTINUE},
};

const UINT kAnswerMs = 5000;

bool IsButton(HWND control) { return _stricmp(WindowClass(control).c_str(), "Button") == 0; }

bool IsPushButton(HWND control) {
  // The type bits hold one value, not separate flags, so they are masked and compared; check boxes
  // and group boxes share the "Button" class and drop out here.
  LONG type = GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
  return IsButton(control) && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

std::string WithoutAmpersands(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // A doubled ampersand is a literal one, and skipping its second half keeps that from
      // counting as a marker: "Save && E&xit" gives "Save & Exit".
      if (i + 1 < text.size() && text[i + 1] == '&') out += text[++i];
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsNumber(const std::string &text) {
  if (text.empty()) return false;
  for (char c : text) {
    // The cast matters because isdigit is undefined for negative values, which bytes above 127 are
    // where char is signed.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

HWND FindVisibleButtonByText(HWND window, const std::string &text) {
  for (HWND control : Controls(window)) {
    if (IsButton(control) && IsWindowVisible(control) &&
        WithoutAmpersands(WindowText(control)) == text) {
      return control;
    }
  }
  return nullptr;
}

}  // namespace

HWND FindControl(HWND window, int id) {
  HWND hidden = nullptr;
  for (HWND control : Controls(window)) {
    if (GetDlgCtrlID(control) != id) continue;
    if (IsWindowVisible(control)) return control;
    if (!hidden) hidden = control;
  }
  return hidden;
}

HWND FindButton(HWND window, const std::string &text, std::string &error) {
  HWND button = FindVisibleButtonByText(window, text);
  // A label wins over an id: "2" finds a visible button labelled 2 before the control with id 2
  // (IDCANCEL).
  if (!button && IsNumber(text)) button = FindControl(window, std::atoi(text.c_str()));
  for (const ButtonName &name : kMessageBoxButtons) {
    if (!button && text == name.text) button = FindControl(window, name.id);
  }
  if (!button) error = "no button " + text;
  return button;
}

HWND DismissButton(HWND window) {
  // DM_GETDEFID lies in the WM_USER range, so only the dialog class is asked; another class may
  // give that number its own meaning.
  if (WindowClass(window) == "#32770") {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutA(window, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 500, &answer) &&
        HIWORD(answer) == DC_HASDEFID) {
      HWND button = FindControl(window, LOWORD(answer));
      if (button && IsWindowVisible(button) && IsWindowEnabled(button)) return button;
    }
  }
  for (HWND control : Controls(window)) {
    if (IsPushButton(control) && IsWindowVisible(control) && IsWindowEnabled(control))
      return control;
  }
  return nullptr;
}

std::string Click(HWND button) {
  if (!IsButton(button)) return "control is a " + WindowClass(button) + ", not a button";
  if (!IsWindowVisible(button)) return "button is hidden";
  if (!IsWindowEnabled(button)) return "button is disabled";
  // Sending would block until a modal box opened by the click was closed.
  if (!PostMessageA(button, BM_CLICK, 0, 0)) return "BM_CLICK not posted";
  return "";
}

std::string SetControlText(HWND control, const std::string &text) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                           SMTO_ABORTIFHUNG, kAnswerMs, &result)) {
    return "WM_SETTEXT not answered";
  }
  return result ? "" : "WM_SETTEXT refused";
}

std::string PressKey(HWND window, unsigned virtualKey) {
  GUITHREADINFO thread = {};
  thread.cbSize = sizeof thread;
  HWND target = window;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) && thread.hwndFocus &&
      (thread.hwndFocus == window || IsChild(window, thread.hwndFocus)))
    target = thread.hwndFocus;
  // The lParam a keyboard gives: a repeat count of 1 and the scan code; the key-up bits for the
  // release.
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC)) << 16;
  // Bits 30 and 31 mark a key that was down and is now released: scan code 0x1C gives 0x001C0001,
  // then 0xC01C0001.
  if (!PostMessageA(target, WM_KEYDOWN, virtualKey, scan | 1) ||
      !PostMessageA(target, WM_KEYUP, virtualKey, scan | 1 | (3u << 30)))
    return "key not posted, error " + std::to_string(GetLastError());
  return "";
}
