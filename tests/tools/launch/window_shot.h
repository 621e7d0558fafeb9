// Screenshots of a window, for people who review a run.
#pragma once
#include <windows.h>

#include <string>

// Brings the window to the top and saves what the screen shows over its rectangle (its frame,
// controls and any box of its own on top, as a user would see them) as a PNG. Returns an empty
// string or the error.
std::string SaveWindowShot(HWND window, const std::string &path);
