// What a package will do when it runs, worked out from its records the way the stub acts on them:
// the wizard pages and their order, the start question, the password, the files, the side files,
// the extension hooks, and the follow-up command line.
#ifndef SATCHEL_PACKAGE_BEHAVIOUR_H
#define SATCHEL_PACKAGE_BEHAVIOUR_H

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "package_reader.h"

struct SideFileBehaviour {
  const char *record;  // "LanguageFile", "WelcomeText", "ExtensionLibrary"
  bool szdd = false;
  bool expands = true;        // SZDD data that libmspack's decoder (like Windows') expands
  uint64_t expandedSize = 0;  // what the stub works with
  bool richText = false;      // a welcome text that starts with {\rtf1
};

struct FollowUpBehaviour {
  bool program = false;  // .exe, .bat or .cmd: started and waited for; else opened as a document
  // The command as the stub builds it, in the package's bytes. base is where RunCommand is looked
  // for: the TargetFolder text (expanded on the machine, or the folder the user chose), or
  // "<working folder>" without one.
  std::string base, runCommand, path, arguments;
  std::string commandLine;          // "<base>\<RunCommand>" [/A text] [RunArguments]; programs only
  std::string directory;            // the working directory: base without its final backslash,
                                    // except that a drive root keeps it
  std::optional<uint8_t> showMode;  // the RunShowMode record
  std::string show;                 // the show mode in words
};

struct PackageBehaviour {
  std::vector<const char *>
      pages;  // in the wizard's order: welcome, password, information, destination
  std::optional<std::string> startQuestion;
  std::optional<std::string> targetFolder;
  bool keepFolders = false;
  bool password = false;
  bool filesKnown = false;  // false when the segments are enciphered (or not cabinets)
  uint64_t files = 0, expandedSize = 0;
  std::vector<SideFileBehaviour> sideFiles;
  bool extensionLibrary = false;
  std::vector<std::string> hooks;  // "start", "file", "end"
  // The start-up code the records already decide (48: hooks without a library before them; 1: an
  // empty library; -1: a welcome text that does not expand), 0 when none.
  int32_t startupCode = 0;
  std::optional<FollowUpBehaviour> followUp;
};

PackageBehaviour BehaviourOf(const PackageContents &contents);

#endif
