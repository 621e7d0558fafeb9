// File names as the stub meets them: bytes of the Windows ANSI code page, each part of a path a
// name that Windows can create.
#ifndef SATCHEL_WINDOWS_NAMES_H
#define SATCHEL_WINDOWS_NAMES_H

#include <string>
#include <vector>

// The Windows-1252 bytes of a UTF-8 text. False, with *why saying which character, when the text
// is not valid UTF-8 or holds a character that Windows-1252 has no byte for.
bool Utf8ToWindows1252(const std::string &utf8, std::string *ansi, std::string *why);

// The UTF-8 text of Windows-1252 bytes. The five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become U+0081 .. U+009D, as Windows itself converts them.
std::string Windows1252ToUtf8(const std::string &ansi);

// The Windows-1252 bytes of a UTF-8 name as the stub makes them of a cabinet name flagged UTF-8:
// a character the code page lacks, or a malformed sequence, becomes '_'.
std::string Utf8ToWindows1252Lossy(const std::string &utf8);

// Why Windows cannot hold a file or folder named part (UTF-8, no separators), or "" when it
// can: control characters, < > : " / \ | ? *, a trailing dot or space, a device name (CON,
// PRN, AUX, NUL, COM0..9, LPT0..9, CONIN$, CONOUT$, with or without an extension; the
// superscripts one, two and three count as digits there). Checked before the name goes into its
// code page, where a character's second byte may be a backslash or a bar.
std::string WindowsNameProblem(const std::string &part);

// The parts of a stored name (bytes of codePage, backslashes between the parts), split only at
// the backslashes that are characters of their own.
std::vector<std::string> StoredNameParts(const std::string &stored, unsigned codePage);

// The last part of a stored name, and what is before its separator ("" for a name of one part).
std::string StoredFilePart(const std::string &stored, unsigned codePage);
std::string StoredFolderPart(const std::string &stored, unsigned codePage);

// The key by which Windows compares a name of codePage's bytes: its characters upper-cased as
// Windows' file systems compare names (NTFS upper-cases the UTF-16 of both), so that names that
// differ only in case, in any script, have one key, and different characters never share one.
std::string FoldedCase(const std::string &bytes, unsigned codePage);
// The same key of a UTF-8 name.
std::string FoldedUtf8(const std::string &utf8);

#endif
