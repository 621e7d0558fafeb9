#include <windows.h>

#include "password_check.h"
#include "base/run_state.h"
#include "password_digest.h"

int PasswordMatches(HWND page) {
  HWND field = GetDlgItem(page, IDC_PASSWORD_FIELD);
  if (!field) return 0;
  // What the field holds at the latest check is what the install run gets.
  GetWindowTextA(field, runState.password, kPasswordSize);
  return PasswordDigestOf(runState.password) == packageSettings.expectedDigest;
}
