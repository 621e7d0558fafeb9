// The install run: password check, progress dialog, segment copy, decipher, expansion, and the
// segment files deleted again whatever the outcome.
#include "install_run.h"

#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include "base/primitives.h"
#include "base/run_state.h"
#include "extract/extract.h"
#include "finish/finish.h"
#include "password_digest.h"
#include "resources/resource_ids.h"
#include "startup.h"
#include "wizard/progress_dialog.h"

namespace {
// The extraction reports to the progress dialog, which shows nothing while it is not up.
constexpr ExtractProgress kDialogProgress = {
    ShowCopyStart, StepProgress, ShowCabinetStart, ShowFileStart, ShowFileProgress, AskOverwrite,
    CloseProgressDialog};

// 0, or 2 when a segment could not be deciphered whole: one left enciphered, or half done, must
// not reach the expansion, which would take it for a damaged package.
int32_t DecipherSegments(void) {
  // The password field holds at most 127 characters and its terminator.
  const char *password = runState.password;
  uint32_t length = (uint32_t)strlen(password);
  if (length == 0) return kOk;
  char path[kPathSize];
  for (uint32_t k = 1; k <= packageSettings.segmentCount; k++)
    // An empty segment has nothing to decipher (and cannot be mapped); the expansion reports
    // it as no cabinet, as it always did.
    if (packageSettings.segmentSizes[k - 1] != 0 && SegmentPath(k, path) && PathExists(path, 0) &&
        !TransformSegment(path, (const uint8_t *)password, length, 0))
      return kCodeCopyFailed;
  return kOk;
}

void DeleteSegments(void) {
  char path[kPathSize];
  for (uint32_t k = 1; k <= packageSettings.segmentCount; k++)
    if (SegmentPath(k, path) && PathExists(path, 0)) DeleteSegment(path);
}
}  // namespace

int32_t InstallRun(HWND owner) {
  int32_t result = kOk;
  if (packageSettings.passwordDigest &&
      PasswordDigestOf(runState.password) != packageSettings.expectedDigest)
    result = kCodeWrongPassword;
  else if (!owner)
    // Without the destination page, which checks what it shows; after the password, since the
    // names the folder must leave room for are read with it.
    result = TakeCommandFolder();
  if (result != kOk) {
    runState.lastResult = result;
    return result;
  }
  HWND dialog = 0;
  if (!runState.silent)
    dialog = CreateDialogParamA(runState.moduleInstance, MAKEINTRESOURCEA(IDD_PROGRESS), owner,
                                ProgressDialogProc, 0);
  runState.progressDialog = dialog;

  RemoveStaleWorkingFolders();
  result = ExtractSegments(&kDialogProgress);
  if (result == kOk) {
    if (dialog)
      SendDlgItemMessageA(dialog, IDC_ANIMATION, ACM_PLAY, (WPARAM)-1, MAKELPARAM(0, 0xFFFF));
    if (!runState.cancelled) result = DecipherSegments();
    if (result == kOk && !runState.cancelled) result = ExpandSegments(&kDialogProgress, dialog);
  }
  if (result == kNoRoom) runState.noFollowUp = 1;
  // A confirmed Cancel ends the run as cancelled wherever it landed: after the copy's last chunk,
  // or during a segment's last file, where the expansion itself ends without an error.
  if (runState.cancelled) result = kCodeCancelled;
  runState.lastResult = result;
  DeleteSegments();
  return result;
}
