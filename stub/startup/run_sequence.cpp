// The run: start-up, the run step, clean-up. Each step returns a code; the last code is the
// process exit code.
#include <windows.h>
#include <commctrl.h>

#include "base/common_controls.h"
#include "base/message_pump.h"
#include "base/primitives.h"
#include "base/run_state.h"
#include "base/system_libraries.h"
#include "extension/extension.h"
#include "extract/extract.h"
#include "finish/finish.h"
#include "install_run.h"
#include "startup.h"
#include "text/text.h"
#include "wizard/wizard.h"

namespace {
const char kRichEditLibrary[] = "riched20.dll";  // RichEdit20A: rich text in the welcome pages

char *Buffer(uint32_t size) {
  char *buffer = (char *)MemAlloc(size);
  if (buffer) buffer[0] = 0;
  return buffer;
}

void InitCommonControlsFromSystem(void) {
  typedef void(WINAPI * InitProc)(void);
  InitProc init = (InitProc)(void *)CommonControlsFunction("InitCommonControls");
  if (init) init();
}

int AskStartQuestion(void) {
  const char *caption = packageSettings.title;
  if (!caption) {
    // Straight from the resources: the language file is not consulted for this caption.
    LoadStringA(runState.moduleInstance, kTextNoticeCaption, runState.scratchText, kPathSize);
    caption = runState.scratchText;
  }
  return MessageBoxA(GetActiveWindow(), packageSettings.startQuestion, caption, MB_YESNO);
}
}  // namespace

int32_t StartUp(HINSTANCE instance, const char *commandLine, int showCommand) {
  // Stored first: the message for a failed allocation needs the string resources.
  runState.moduleInstance = instance;
  runState.scratchText = Buffer(kScratchSize);
  runState.password = Buffer(kPasswordSize);
  runState.workingFolder = Buffer(kPathSize);
  runState.targetFolder = Buffer(kPathSize);
  runState.driveRoot = Buffer(kPathSize);
  if (!runState.scratchText || !runState.password || !runState.workingFolder ||
      !runState.targetFolder || !runState.driveRoot)
    return kCodeNoMemory;

  int32_t result = LoadFolderVariables();
  if (result != kOk) return result;
  runState.cancelled = 0;
  runState.richEditLibrary = LoadSystemLibrary(kRichEditLibrary);
  runState.pageMask = 0;
  packageSettings.runShowMode = (uint8_t)showCommand;

  result = ReadPackageSettings();
  if (result != kOk) return result;

  runState.overwriteMode = 0;
  runState.filesDone = 0;
  runState.silent = 0;
  // The switches are read after the settings, so /S does not silence a damaged package.
  if (commandLine && commandLine[0]) return ParseCommandLine(commandLine);
  return kOk;
}

int32_t RunPackage(void) {
  InitCommonControlsFromSystem();
  if (runState.startHook && runState.startHook() != 0) return kVetoed;

  uint32_t pages = 0;
  int32_t wizardResult = 0;
  if (!runState.silent) {
    if (packageSettings.startQuestion && AskStartQuestion() != IDYES) return kOk;
    wizardResult = RunWizard(&pages, InstallRun);
  }

  int32_t code = kOk;
  bool finished;
  if (pages > 0) {
    // The install run happens inside the wizard and leaves its code in lastResult, 0 when the
    // wizard was cancelled before it. A run that failed there is shown and returned as one
    // without pages is, rather than end with 0 as if the files were in place.
    code = runState.lastResult;
    finished = wizardResult > 0 && code == kOk;
  } else {
    code = InstallRun(0);
    finished = code == kOk;
  }
  if (runState.copyFailed) {
    finished = false;
    code = kCodeCopyFailed;
  }
  if (finished && !runState.cancelled && runState.expandError == 0) {
    if (packageSettings.runCommand) return LaunchFollowUp(CleanUp);
    if (runState.filesDone != 0 && !runState.silent)
      ShowMessage(0, kTextFinished, kTextNoticeCaption, MB_OK);
  }
  return code;
}

int32_t CleanUp(void) {
  if (runState.cleanedUp) return 0;
  runState.cleanedUp = 1;
  if (runState.richEditLibrary) FreeLibrary(runState.richEditLibrary);
  runState.richEditLibrary = 0;
  char *folder = runState.workingFolder;
  bool made = folder && folder[0];
  if (made) {
    // The pause gives the programs of the run time to let go of their files; during a shutdown
    // or log-off the system waits for this answer, and what is still held is deleted at the next
    // start anyway. A run that stopped before its segment copy started no program there.
    if (!runState.shuttingDown && runState.segmentsCopied) PumpMessages(7);
    // The extension library lies in the working folder too: all else there, the language file
    // included, is gone before its EndHook runs, and the library and the run's hold stay.
    if (runState.extensionLibrary) RemoveWorkingFolder(folder, kRemoveAllNotHeld);
  }
  UnloadExtensionLibrary();
  if (made) {
    ReleaseWorkingFolder();
    RemoveWorkingFolder(folder);
  }
  ReleaseSettings();
  ReleaseFolderVariables();
  static char **const buffers[] = {
      &runState.scratchText,    &runState.password,         &runState.workingFolder,
      &runState.targetFolder,   &runState.driveRoot,        &runState.chosenFolder,
      &runState.extraArguments, &runState.languageFilePath, &runState.commandFolder};
  for (char **buffer : buffers) {
    MemFree(*buffer);
    *buffer = 0;
  }
  return 0;
}
