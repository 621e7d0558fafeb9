// Every text the stub shows comes by number from its string resources or, when the package
// carries one, from its language file (an INI file).
#ifndef SATCHEL_STUB_TEXT_TEXT_H
#define SATCHEL_STUB_TEXT_TEXT_H

#include <windows.h>
#include <stdint.h>

// Text numbers that are not exit codes.
constexpr int kTextErrorCaption = 1;
constexpr int kTextNoticeCaption = 4;
constexpr int kTextBrandingLink = 19;
constexpr int kTextCreateFolderQuestion = 29;
constexpr int kTextCancelQuestion = 32;
constexpr int kTextFinished = 33;
constexpr int kTextProgressPattern = 50;
constexpr int kTextCopyLine = 51;
constexpr int kTextFileLine = 55;  // the status line's pattern while a file is written
constexpr int kTextDriveMissing = 52;
constexpr int kTextFolderTooLong = 53, kTextFolderNotFull = 54;
constexpr int kTextFolderNotCreated = 312;
constexpr int kTextFreeSpacePattern = 314;
constexpr int kTextUnitMiB = 315, kTextUnitKiB = 316, kTextUnitBytes = 317;
constexpr int kTextSegmentUnreadable = 318;
constexpr int kTextSummaryLabel1 = 319, kTextSummaryLabel2 = 320;
constexpr int kTextFinishPlain = 321, kTextFinishRun = 322;
constexpr int kTextInfoLeave = 323;
// The summary's closing note while SummaryChoice is 0: welcome page alone, or more pages follow.
constexpr int kTextSummaryNoteLast = 325, kTextSummaryNoteNext = 326;
// The branding label on the sheet's frame, and the address it opens (none: no link).
constexpr int kTextBrandingLabel = 327;
constexpr int kKeyFreeSpaceTail = 324;
constexpr int kKeySummaryLabel1 = 101, kKeySummaryLabel2 = 102;
// The built-in message for exit code 1; its number is taken by the error caption (text 1).
constexpr int kTextExtensionLoadMessage = 401;
constexpr int kSummaryTemplate = 106;

// Language-file sections. Dialogs have a section each: "Dialog1000" .. "Dialog1005".
#define SECTION_DIALOG_PATTERN "Dialog%d"
#define SECTION_MESSAGES "Messages"
#define SECTION_CAPTIONS "Captions"
#define SECTION_STRINGS "Strings"
#define SECTION_FINISH "FinishButton"
#define SECTION_PROGRESS_CAPTION "ProgressCaption"
#define SECTION_FILE_PROGRESS "FileProgress"
#define SECTION_COPY_LINE "CopyProgress"
#define SECTION_SUMMARY_LABEL1 "SummaryLabel1"
#define SECTION_SUMMARY_LABEL2 "SummaryLabel2"
#define KEY_PATTERN "%d"
#define TITLE_PATTERN "%s - %s"  // Title, then the page caption
#define JAPANESE_FACE "MS UI Gothic"
#define SUMMARY_RESOURCE_TYPE "TPL"

// printf-style formatting into a buffer of size bytes, always terminated, cut to fit.
int FormatText(char *buffer, uint32_t size, const char *pattern, ...);

int LookupText(const char *section, int key, char *destination, uint32_t capacity);
// A fallback lookup: the language file's value when it gives one that is not empty, else the
// built-in text `number`.
void LookupOrLoad(const char *section, int key, int number, char *text, uint32_t capacity);
int ShowMessage(HWND owner, int textNumber, int captionNumber, UINT style);
int LocalizeDialog(HWND dialog, int dialogNumber, int sheetTitle);
int LocalizeCaption(HWND page, int dialogNumber);
void SetItemText(HWND window, int control, int textNumber);
void SetFinishText(HWND sheet);
int ApplyJapaneseFont(HWND dialog, HWND control);
const void *LoadCustomResource(int number);

#endif
