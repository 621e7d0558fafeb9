// The package author's own follow-up command, which the companion runs in the stub's place once
// it has registered the program: as the stub would have run it, with its arguments, the text of
// the stub's /A switch and the stub's show command, and waited for.
#ifndef SATCHEL_COMPANION_FOLLOW_UP_H
#define SATCHEL_COMPANION_FOLLOW_UP_H

#include "install_list.h"

// The exit code the companion passes on when the command cannot be started (the stub's own
// code for a follow-up that failed).
constexpr DWORD kFollowUpFailed = 12;

// Runs list.run from folder and returns the program's exit code; a document is opened by the
// shell and not waited for (0). extra is the /A text, or empty.
DWORD RunAuthorCommand(const InstallList &list, const wchar_t *folder, const wchar_t *extra);

#endif
