// The command line's switches: S (silent, overwrite always), A (the rest of the line goes to the
// follow-up program) and D= (the rest of the line is the target folder), each introduced by a
// slash or a hyphen, in either letter case. A switch is a word of its own, at the line's start or
// after a blank, so a path such as C:\my-stuff\x holds none. Callers hand the same line to
// installers of every kind, so a switch this program does not know is passed over.
#include <string.h>

#include "base/primitives.h"
#include "base/run_state.h"
#include "startup.h"
#include "text_copy.h"
#include "wizard/folder_text.h"

namespace {
const char *SkipBlanks(const char *p) {
  while (IsBlank(*p)) p++;
  return p;
}

// The rest of the line as a new text, the blanks before it skipped; none when memory runs out.
char *RestOfLine(const char *p) {
  p = SkipBlanks(p);
  return CopyText(p, (uint32_t)strlen(p));
}

// A drive's root ("C:\...") or a share ("\\server\share..."). Anything else would be found from
// the current folder, or the current folder of a drive ("C:Apps", "C:"), which a caller cannot
// know: the package's own folder as often as not.
bool IsRootedFolder(const char *text) {
  if (text[0] == '\\' && text[1] == '\\') {
    const char *share = text[2] && text[2] != '\\' ? strchr(text + 2, '\\') : 0;
    return share && share[1] && share[1] != '\\';
  }
  char drive = (char)(text[0] | 0x20);
  return drive >= 'a' && drive <= 'z' && text[1] == ':' && text[2] == '\\';
}
}  // namespace

int32_t ParseCommandLine(const char *commandLine) {
  for (const char *p = SkipBlanks(commandLine); *p; p = SkipBlanks(p)) {
    const char *word = p;
    while (*p && !IsBlank(*p)) p++;
    if (*word != '/' && *word != '-') continue;
    char letter = (char)(word[1] | 0x20);
    bool alone = p - word == 2;
    if (alone && letter == 's') {
      runState.silent = 1;
      runState.overwriteMode = 2;
    } else if (alone && letter == 'a') {
      // Everything after it, unchanged: further switches included, they are the program's.
      MemFree(runState.extraArguments);
      runState.extraArguments = RestOfLine(p);
      break;
    } else if (letter == 'd' && word[2] == '=') {
      // The folder runs to the line's end, blanks and all, as it needs no quotes. A package
      // without a target folder expands into its working folder and removes it at the end:
      // it has no folder to replace.
      if (!runState.chosenFolder) return kCodeNoDestination;
      char *folder = RestOfLine(word + 3);
      if (!folder) return kCodeNoMemory;
      // As on the destination page: Windows drops blanks after a path's last name.
      TrimTrailingSpace(folder);
      MemFree(runState.commandFolder);
      runState.commandFolder = folder;
      break;
    } else {
      // A switch this program does not know: the one place where it is seen, and passed over.
    }
  }
  return kOk;
}

int32_t TakeCommandFolder(void) {
  const char *folder = runState.commandFolder;
  if (!folder) return kOk;
  if (strlen(folder) >= kPathSize) return kCodeFolderTooLong;
  if (!IsRootedFolder(folder)) return kCodeFolderNotFull;
  if (!FolderFits(folder)) return kCodeFolderTooLong;
  strcpy(runState.chosenFolder, folder);
  return kOk;
}
