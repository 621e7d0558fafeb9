// A pack manifest: a TOML file whose keys are pack's long option names with '_' for '-'.
//
//   title = "My Program"
//   target_folder = '%1%\My Program'
//   keep_folders = true
//   segment_size = "8MiB"
//   payload = ["files"]
#ifndef SATCHEL_MANIFEST_H
#define SATCHEL_MANIFEST_H

#include <filesystem>
#include <string>

#include "pack_options.h"

// The values of a manifest's text. Paths in it are taken from folder when relative; shownName
// names the manifest in messages. Throws SatchelError (kExitBadInput) for TOML errors, unknown
// keys, tables and values of the wrong type, each message naming the key.
PackValues ParseManifest(const std::string &text, const std::filesystem::path &folder,
                         const std::string &shownName);

// ParseManifest of a file (a regular file of at most 1 MiB).
PackValues ReadManifest(const std::filesystem::path &path);

#endif
