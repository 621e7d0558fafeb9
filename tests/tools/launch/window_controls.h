// Finding and working the controls of another process's window.
#pragma once
#include <windows.h>

#include <string>

// The button `press TEXT` means: a visible button whose text without '&' is TEXT, else the
// control whose id is TEXT when TEXT is a number, else for a message-box button name (OK, Cancel,
// Abort, Retry, Ignore, Yes, No, Close, Help, Try Again, Continue) the control with that button's
// id, which also finds the buttons of a message box that the system labelled in another language.
// Returns null and sets ERROR when there is none.
HWND FindButton(HWND window, const std::string &text, std::string &error);
// The first control with id ID, a visible one before a hidden one; null when there is none.
HWND FindControl(HWND window, int id);
// What answers a window the script did not expect: the dialog's default button, else its first
// visible enabled push button; null when it has none.
HWND DismissButton(HWND window);
// Clicks BUTTON the way a user would (BM_CLICK), without waiting for what the click starts.
// Returns an empty string or why the button cannot be clicked.
std::string Click(HWND button);
// Posts a press of the key VIRTUALKEY (WM_KEYDOWN, then WM_KEYUP) to the control of WINDOW that
// has the keyboard focus of WINDOW's thread, or to WINDOW when the focus is elsewhere. Returns an
// empty string or why the key could not be posted.
std::string PressKey(HWND window, unsigned virtualKey);
// Sets the control's text; an edit control then sends EN_CHANGE to its parent.
std::string SetControlText(HWND control, const std::string &text);
