/*
 * Makes one ShellExecuteExW call inside its own COM initialisation and hands any process handle to
 * the caller, who must close it.
 */
#include "shell_start.h"

#include <objbase.h>
#include <shellapi.h>

bool ShellStart(const wchar_t *verb, ULONG mask, const wchar_t *file, const wchar_t *parameters,
                const wchar_t *directory, int show, HANDLE *process) {
  // The shell wants COM on the calling thread.
  HRESULT com = CoInitializeEx(0, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = mask | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = show;
  bool started = ShellExecuteExW(&info);
  *process = info.hProcess;
  // A failed CoInitializeEx took no reference, so uninitialising then would drop someone else's.
  if (SUCCEEDED(com)) CoUninitialize();
  return started;
}
