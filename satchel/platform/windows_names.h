// File names as the stub meets them: bytes of the Windows ANSI code page (Windows-1252 here), each
// part of a path a name that Windows can create.
#ifndef SATCHEL_WINDOWS_NAMES_H
#define SATCHEL_WINDOWS_NAMES_H

#include <string>

// The Windows-1252 bytes of a UTF-8 text. False, with *why saying which character, when the text
// is not valid UTF-8 or holds a character that Windows-1252 has no byte for.
bool Utf8ToWindows1252(const std::string &utf8, std::string *ansi, std::string *why);

// The UTF-8 text of Windows-1252 bytes. The five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become U+0081 .. U+009D, as Windows itself converts them.
std::string Windows1252ToUtf8(const std::string &ansi);

// The Windows-1252 bytes of a UTF-8 name as the stub makes them of a cabinet name flagged UTF-8:
// a character the code page lacks, or a malformed sequence, becomes '_'.
std::string Utf8ToWindows1252Lossy(const std::string &utf8);

// Why Windows cannot hold a file or folder named part (Windows-1252 bytes, no separators), or ""
// when it can: control characters, < > : " / \ | ? *, a trailing dot or space, a device name
// (CON, PRN, AUX, NUL, COM0..9, LPT0..9, CONIN$, CONOUT$, with or without an extension).
std::string WindowsNameProblem(const std::string &part);

// The name with the letters Windows treats as equal in file names folded to one case, to find
// names that differ only in case (Windows takes them for the same file).
std::string FoldedCase(const std::string &ansi);

#endif
