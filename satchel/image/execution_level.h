// The rights a package asks Windows for when it starts: the level attribute of the
// requestedExecutionLevel element in its application manifest.
#ifndef SATCHEL_EXECUTION_LEVEL_H
#define SATCHEL_EXECUTION_LEVEL_H

#include <stdint.h>

#include <string>
#include <vector>

enum class ExecutionLevel { kAsInvoker, kHighestAvailable, kRequireAdministrator };

// The level of an option's text (as-invoker, highest-available, require-administrator); false
// for any other text.
bool ParseExecutionLevel(const std::string &text, ExecutionLevel *level);

// The manifest's spelling: asInvoker, highestAvailable, requireAdministrator.
const char *ManifestLevelName(ExecutionLevel level);

// What Windows does for a level as the manifest spells it, for reports; "" is a manifest without
// one.
const char *ExecutionLevelMeaning(const std::string &manifestName);

// Sets the level attribute of every requestedExecutionLevel element of a manifest; every other
// byte stays as it is. False when the manifest has no such element with a level attribute.
bool SetExecutionLevel(std::vector<uint8_t> &manifest, ExecutionLevel level);

// The level attribute's text of the manifest's first requestedExecutionLevel element, or "" when
// it has none.
std::string ExecutionLevelOf(const std::vector<uint8_t> &manifest);

#endif
