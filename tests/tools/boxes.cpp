// boxes.exe: a small GUI program for testing the launcher, with three ways to be started.
//   boxes.exe CODE [CAPTION TEXT [STYLE]]
//       shows MessageBoxA(TEXT, CAPTION, STYLE) when CAPTION and TEXT are given (STYLE: decimal
//       MB_ flags, default MB_OK | MB_ICONEXCLAMATION), then exits with CODE, a signed decimal;
//       CODE `answer` exits with the button the box was answered with (IDOK 1, IDYES 6, ...).
//   boxes.exe --record FILE ...
//       writes its raw command line, byte for byte, to FILE and exits with 0.
//   boxes.exe --ask CAPTION
//       shows a window with an edit control (id 100) and an OK button that is enabled only while
//       the edit holds text, as an EN_CHANGE handler sees it; OK exits with the number typed,
//       closing the window exits with -1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int kEditId = 100;

LRESULT CALLBACK AskProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_CHANGE) {
    EnableWindow(GetDlgItem(window, IDOK), GetWindowTextLengthA(GetDlgItem(window, kEditId)) > 0);
    return 0;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
    char text[64] = "";
    GetDlgItemTextA(window, kEditId, text, sizeof text);
    ExitProcess(static_cast<UINT>(std::strtol(text, nullptr, 10)));
  }
  if (message == WM_DESTROY) ExitProcess(static_cast<UINT>(-1));
  return DefWindowProcA(window, message, wParam, lParam);
}

int Ask(HINSTANCE instance, const char *caption) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = AskProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = "BoxesAsk";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "BoxesAsk", caption, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                200, 200, 300, 120, nullptr, nullptr, instance, nullptr);
  CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 270,
                  24, window, reinterpret_cast<HMENU>(kEditId), instance, nullptr);
  HWND ok = CreateWindowExA(0, "BUTTON", "&OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 200, 44,
                            80, 26, window, reinterpret_cast<HMENU>(IDOK), instance, nullptr);
  EnableWindow(ok, FALSE);
  ShowWindow(window, SW_SHOW);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return -1;
}

int Record(const char *path) {
  const char *line = GetCommandLineA();
  FILE *file = std::fopen(path, "wb");
  if (!file) return 1;
  std::fwrite(line, 1, std::strlen(line), file);
  return std::fclose(file) == 0 ? 0 : 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int argc = __argc;
  char **argv = __argv;
  if (argc >= 3 && std::strcmp(argv[1], "--record") == 0) return Record(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "--ask") == 0) return Ask(instance, argv[2]);
  bool answer = argc >= 2 && std::strcmp(argv[1], "answer") == 0;
  // Through unsigned, so that both -10 and 4294967286 mean the same 32-bit code.
  long long code = argc >= 2 && !answer ? std::strtoll(argv[1], nullptr, 10) : 0;
  if (argc >= 4) {
    UINT style = argc >= 5 ? static_cast<UINT>(std::strtoul(argv[4], nullptr, 10))
                           : MB_OK | MB_ICONEXCLAMATION;
    int result = MessageBoxA(nullptr, argv[3], argv[2], style);
    if (answer) code = result;
  }
  ExitProcess(static_cast<UINT>(code));
}
