// How inspect shows record values: escaped texts and the names behind byte values.
#ifndef SATCHEL_RECORD_DESCRIPTION_H
#define SATCHEL_RECORD_DESCRIPTION_H

#include <stdint.h>

#include <string>
#include <vector>

// The bytes in double quotes; quote, backslash and every byte outside printable ASCII escaped
// (\" \\ \n \r \t \xHH), since the stub reads texts in whatever ANSI code page it runs under.
std::string QuotedText(const std::vector<uint8_t> &bytes);

// The text with control characters (bytes below 0x20 and 0x7F) as \xHH, so that a file name
// cannot move the cursor or fake a line of the report.
std::string EscapedControls(const std::string &text);

// The bytes as a JSON string, each byte as the code point of the same number (Latin-1), so a
// reader gets the exact bytes back by encoding the string as Latin-1.
std::string JsonString(const std::vector<uint8_t> &bytes);

// A UTF-8 text as a JSON string: quote, backslash and control characters escaped, the rest as
// it is.
std::string JsonUtf8(const std::string &text);

// Names of the OptionFlags bits that are set: "keep-folders", "no-welcome", "bit N" for others.
std::vector<std::string> OptionFlagNames(uint8_t flags);

// Names of the ExtensionHooks bits that are set: "start", "file", "end", "bit N" for others
// (which the stub ignores).
std::vector<std::string> HookNames(uint8_t mask);

// How the stub shows the follow-up program for a RunShowMode value: 0 shown, 1 minimised,
// 2 maximised, 3 as the package itself was started, 4 and above with the package's own show
// command forced on.
const char *RunShowModeMeaning(uint8_t mode);

// "SZDD" when the data start with the COMPRESS signature, else "plain".
const char *SideFileEncoding(const std::vector<uint8_t> &data);

// The names joined with ", ".
std::string JoinNames(const std::vector<std::string> &names);

#endif
