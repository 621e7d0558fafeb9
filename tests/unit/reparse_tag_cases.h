// Reparse tags that the procedure tests' stand-ins report, with whether each is a link: the
// kinds an install meets on Windows and Wine's own (tag 0 on a Unix folder link).
#ifndef SATCHEL_TESTS_REPARSE_TAG_CASES_H
#define SATCHEL_TESTS_REPARSE_TAG_CASES_H

#include <windows.h>

const struct {
  DWORD tag;
  bool link;
  const char *what;
} kReparseTags[] = {
    {0x9000001A, false, "OneDrive's cloud files (IO_REPARSE_TAG_CLOUD)"},
    {0x9000B01A, false, "another cloud filter (IO_REPARSE_TAG_CLOUD_B)"},
    {0x80000013, false, "data deduplication"},
    {0x80000017, false, "a WOF-compressed file"},
    {0xA000000C, true, "a symbolic link"},
    {0xA0000003, true, "a junction"},
    {0x8000001B, true, "a tag of no kind known here (an app execution alias)"},
    {0, true, "Wine's Unix folder link, which reports no tag"},
};

#endif
