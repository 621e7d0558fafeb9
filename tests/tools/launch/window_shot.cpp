#include "window_shot.h"

#include <cstdint>
#include <vector>

#include "png_file.h"

namespace {

// The screen's pixels over RECT as 32-bit BGRX rows, top row first.
bool CaptureScreen(const RECT &rect, std::vector<uint8_t> &bgrx) {
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool copied = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT);
    GdiFlush();
    if (copied) {
      const uint8_t *first = static_cast<const uint8_t *>(bits);
      bgrx.assign(first, first + static_cast<size_t>(width) * height * 4);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return copied;
}

// Has the window paint everything now, so that a shot taken right after a page changed shows the
// new page. The window's thread must be at its message loop for that: a thread that is busy is
// shot as it stands rather than waited for.
void PaintNow(HWND window) {
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored)) return;
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // Wine hands the painted pixels to the X server when the window's thread next waits for a
  // message.
  Sleep(100);
}

// True when a window of another program lies above WINDOW over part of RECT. The program's own
// windows above it (its boxes) belong in the shot.
bool CoveredByOthers(HWND window, const RECT &rect) {
  DWORD program = 0;
  GetWindowThreadProcessId(window, &program);
  for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
    DWORD owner = 0;
    RECT other, common;
    GetWindowThreadProcessId(above, &owner);
    if (owner != program && IsWindowVisible(above) && GetWindowRect(above, &other) &&
        IntersectRect(&common, &rect, &other)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string SaveWindowShot(HWND window, const std::string &path) {
  // Tests that run at once share one Wine desktop, where dialogs centred on the screen cover
  // each other. The window comes to the top (without taking the focus) before it is shot; when
  // another program's window lies over it even so (another launcher raised its own for a shot
  // at the same moment), once more a little later. No longer: the program goes on meanwhile,
  // and the next step of the script may have to catch it. A window that closes in between keeps
  // its first shot.
  RECT rect = {};
  std::vector<uint8_t> bgrx;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) Sleep(50 + GetCurrentProcessId() % 5 * 20);  // two launchers out of step
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PaintNow(window);
    RECT now;
    if (!GetWindowRect(window, &now)) {
      if (attempt == 0) return "window is gone";
      break;
    }
    // Only the part on the screen can be read back.
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!IntersectRect(&now, &now, &screen)) {
      if (attempt == 0) return "window is off the screen";
      break;
    }
    const bool covered = CoveredByOthers(window, now);
    std::vector<uint8_t> pixels;
    if (!CaptureScreen(now, pixels)) {
      if (attempt == 0) return "screen capture failed";
      break;
    }
    rect = now;
    bgrx.swap(pixels);
    if (!covered) break;
  }
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0, o = 0; i < bgrx.size(); i += 4, o += 3) {
    rgb[o] = bgrx[i + 2];
    rgb[o + 1] = bgrx[i + 1];
    rgb[o + 2] = bgrx[i];
  }
  return WritePng(path, width, height, rgb);
}
