// Resource and control numbers shared by the stub's code and its resource scripts (windres reads
// this file too, so it holds only #define lines).
#ifndef SATCHEL_STUB_RESOURCES_RESOURCE_IDS_H
#define SATCHEL_STUB_RESOURCES_RESOURCE_IDS_H

#define IDA_PROGRESS_ANIMATION 102   /* AVI clip of the progress dialog, RLE8 */
#define IDD_SHUTDOWN_WATCHER 124     /* hidden top-level window that hears WM_QUERYENDSESSION */
#define IDD_OVERWRITE_PROMPT 1004
#define IDD_PROGRESS 1005

#define IDC_PROGRESS_BAR 1008
#define IDC_ANIMATION 1010
#define IDC_OVERWRITE_PATH 1016
#define IDC_STATUS_LINE 1029

/* Answers of the overwrite prompt: its Yes button's id is below 110 and is not IDCANCEL. */
#define IDC_OVERWRITE_YES 100
#define IDC_OVERWRITE_NO 110
#define IDC_OVERWRITE_YES_ALL 111
#define IDC_OVERWRITE_NO_ALL 112

#endif
