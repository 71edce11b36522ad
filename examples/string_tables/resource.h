// SPDX-License-Identifier: MIT
// Identifiers of the sample port's resources, shared by its scripts and its code.
#define IDS_BASE 100
#define IDS_GREETING (IDS_BASE + 0)
#define IDS_FAREWELL (IDS_BASE + 1)
#define IDS_PRICE (IDS_BASE + 2)
#define IDS_HELP (IDS_BASE + 3)
#define IDS_MISSING 999

#define IDM_MAIN 1
#define IDM_FILE_EXIT 40001
#define IDA_MAIN 2
#define IDD_ABOUT 3
