// Reading another process's windows: texts, classes, and the one-line JSON the tests parse.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// The window's current text through WM_GETTEXT: an edit control keeps what was typed in it, which
// GetWindowText does not ask for across processes. Falls back to GetWindowText when the window's
// thread does not answer in time.
std::string WindowText(HWND window);
std::string WindowClass(HWND window);
// Every descendant window in EnumChildWindows order (the pages of a property sheet and their
// controls included).
std::vector<HWND> Controls(HWND window);
// {"caption":..,"class":..,"rect":[..],"client":[..],
//  "children":[{"id":..,"class":..,"text":..,"enabled":..,"visible":..,"rect":[..],"fits":..}]}
// Rectangles are [left, top, right, bottom] in screen pixels: "rect" the whole window, "client"
// its client area. "fits" says whether a static's or push button's text is shown whole in its
// rectangle (true) or cut (false); null for a control whose text is not shown as such (an edit, a
// picture, a static that ends its text in an ellipsis on purpose).
std::string DescribeWindow(HWND window);
// True when the caption or the text of a visible control contains TEXT.
bool ShowsText(HWND window, const std::string &text);
