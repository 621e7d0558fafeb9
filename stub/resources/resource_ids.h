// Resource and control numbers shared by the stub's code and its resource scripts (windres reads
// this file too, so it holds only #define lines).
#ifndef SATCHEL_STUB_RESOURCES_RESOURCE_IDS_H
#define SATCHEL_STUB_RESOURCES_RESOURCE_IDS_H

#define IDA_PROGRESS_ANIMATION 102 /* AVI clip of the progress dialog, RLE8 */
#define IDD_SHUTDOWN_WATCHER 124   /* hidden top-level window that hears WM_QUERYENDSESSION */
#define IDD_WELCOME_PAGE 1000
#define IDD_INFO_PAGE 1001
#define IDD_DESTINATION_PAGE 1002
#define IDD_PASSWORD_PAGE 1003
#define IDD_OVERWRITE_PROMPT 1004
#define IDD_PROGRESS 1005

#define IDR_SUMMARY_TEMPLATE 106 /* the welcome summary, rich text of the type "TPL" */

#define IDC_FOLDER_FIELD 1000 /* destination page */
#define IDC_BROWSE 103
#define IDC_INFO_VIEW 1002    /* information page */
#define IDC_SUMMARY_VIEW 1021 /* welcome page */
#define IDC_PASSWORD 1028     /* password page */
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
