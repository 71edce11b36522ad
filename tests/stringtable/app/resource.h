// SPDX-License-Identifier: MIT
// Identifiers of the test application, as a port's resource.h holds them.
#define IDS_ESCAPES 0
#define IDS_BLOCK_FIRST 16
#define IDS_BLOCK_SECOND (IDS_BLOCK_FIRST + 1)
#define IDS_FAR_BLOCK 4000
#define IDS_WIDE 4001
#define IDS_ACCENTS 4002
#define IDS_CONTINUED 4003
#define IDS_LONG 4004
#define IDS_EMPTY_IN_GERMAN 4005
#define IDS_ENGLISH_ONLY 4006
#define IDS_LAST 65535

#define IDM_MAIN 100
#define IDM_FILE_OPEN 40001
#define IDM_FILE_EXIT 40002
#define IDA_MAIN 101
#define IDD_OPTIONS 102
#define IDC_NAME 1001
