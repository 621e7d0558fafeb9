// The password page's test of the typed text against the package's digest.
#ifndef SATCHEL_STUB_WIZARD_PASSWORD_CHECK_H
#define SATCHEL_STUB_WIZARD_PASSWORD_CHECK_H

#include <windows.h>

constexpr int IDC_PASSWORD_FIELD = 1028;

// 1 when the text of the page's password field has the expected digest, else 0; the text is
// left in the run's password buffer (at most 127 characters).
int PasswordMatches(HWND page);

#endif
