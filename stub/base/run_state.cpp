/*
 * Defines the stub's shared globals, zeroed before any code runs.
 */
#include "run_state.h"

PackageSettings packageSettings;
RunState runState;
FolderVariables folderVariables;
