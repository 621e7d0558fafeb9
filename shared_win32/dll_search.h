// Library search limited to the system folder, before the first library is loaded: a package or
// its companion is often started from a folder where anyone may have left a DLL named like a
// system one (a downloads folder, TEMP).
#ifndef SATCHEL_SHARED_WIN32_DLL_SEARCH_H
#define SATCHEL_SHARED_WIN32_DLL_SEARCH_H

// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32), looked up at run time since it comes
// with Windows 8 and an update of Windows 7; without it the current folder at least is taken out
// of the search (SetDllDirectory with an empty name). True when the search is the system folder
// alone, so that LoadLibraryEx with LOAD_LIBRARY_SEARCH_SYSTEM32 works.
bool LimitDllSearchToSystem(void);

// LOAD_LIBRARY_SEARCH_SYSTEM32, which older SDK headers lack.
constexpr unsigned long kLoadLibrarySearchSystem32 = 0x00000800;

#endif
