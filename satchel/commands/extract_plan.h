// Where satchel extract puts each file of a package's cabinets: the very rule by which the stub
// names its output files (SafeCabinetName, with or without the cabinet's folders), on a file
// system that, like Windows', takes names that differ only in case for one name.
#ifndef SATCHEL_EXTRACT_PLAN_H
#define SATCHEL_EXTRACT_PLAN_H

#include <map>
#include <string>
#include <vector>

#include "cabinet/cabinet_entry.h"

struct PlannedFile {
  bool write = false;
  // The folders and then the file, each a UTF-8 name, as the file is written below the folder.
  std::vector<std::string> parts;
  std::string shown;      // parts joined by '/'; for a skipped file its stored name, escaped
  std::string note;       // why the file is skipped, or which earlier file it replaces
  bool replaces = false;  // the name was written before: this file takes its place, as /S does
};

class ExtractPlanner {
 public:
  // codePage: the package's, which its stored names are in and the stub's system has.
  explicit ExtractPlanner(bool keepFolders, unsigned codePage = 1252)
      : keepFolders_(keepFolders), codePage_(codePage) {}
  // The place of the next file, in the cabinets' order.
  PlannedFile Plan(const CabinetEntry &entry);

 private:
  struct Node {
    bool folder;
    std::string spelled;  // the name in the code page as first written
  };
  bool keepFolders_;
  unsigned codePage_;
  std::map<std::string, Node> nodes_;  // by path with case folded, parts joined by backslashes
};

// The stored name for messages: printable ASCII as it is, every other byte as \xHH.
std::string EscapedName(const std::string &bytes);

#endif
