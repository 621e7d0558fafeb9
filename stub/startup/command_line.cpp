// The command line has two switches, introduced by a slash or a hyphen anywhere in the text:
// A (the rest of the line goes to the follow-up program) and S (silent, overwrite always).
#include <string.h>

#include "base/primitives.h"
#include "base/run_state.h"
#include "startup.h"
#include "text_copy.h"

int32_t ParseCommandLine(const char *commandLine) {
  for (const char *p = commandLine; *p; p++) {
    if (*p != '/' && *p != '-') continue;
    char letter = p[1];
    if (letter == 0) break;
    p++;
    if (letter == 'a' || letter == 'A') {
      const char *rest = p + 1;
      while (*rest == ' ' || (*rest >= '\t' && *rest <= '\r')) rest++;
      MemFree(runState.extraArguments);
      runState.extraArguments = CopyText(rest, (uint32_t)strlen(rest));
      break;
    }
    if (letter == 's' || letter == 'S') {
      runState.silent = 1;
      runState.overwriteMode = 2;
    }
  }
  return 0;
}
