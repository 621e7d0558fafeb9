// The run's working folder in TEMP: made new the first time the run needs it (the side files of
// the settings, or the segment copy), held while the run lives, and the one folder of the run.
#ifndef SATCHEL_STUB_BASE_WORKING_FOLDER_H
#define SATCHEL_STUB_BASE_WORKING_FOLDER_H

// GetTempFileNameA's prefix; with the extension's dot made a tilde, "ST~" is in every working
// folder's name and is the marker the removal looks for.
#define WORKING_FOLDER_PREFIX "ST~"
#define WORKING_FOLDER_MARKER "ST~"
#define WORKING_FOLDER_SUFFIX "\\"
// Held open by the run for as long as it lives; a working folder whose hold file another run can
// delete was left by a run that ended without its clean-up.
#define WORKING_FOLDER_HOLD "ST~run"
#define WORKING_FOLDER_PATTERN "ST~*"  // the working folders in TEMP, for the sweep

// Makes the run's working folder (runState.workingFolder, ending with a backslash) in TEMP and
// holds it, unless it was made already: false when it cannot be made.
bool MakeWorkingFolder(void);
// Lets go of the run's hold on its working folder, before the folder is removed.
void ReleaseWorkingFolder(void);

#endif
