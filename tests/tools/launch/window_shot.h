// Screenshots of a window, for people who review a run.
#pragma once
#include <windows.h>

#include <string>

// Saves what the screen shows over the window's rectangle (its frame, controls and any box on
// top, as a user would see them) as a PNG. Returns an empty string or the error.
std::string SaveWindowShot(HWND window, const std::string& path);
