// SPDX-License-Identifier: GPL-3.0-or-later
// Resource and control ids of the program's dialogs, strings and icons.
#pragma once

// Dialogs
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_ZOR_READ_DIALOG = 102;

// Strings
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDP_SOCKETS_INIT_FAILED = 103;

// Icons
constexpr int IDI_ABOUT = 129;   // 32 x 32, shown in the About box
constexpr int IDR_MAINFRAME = 132;  // 16 x 16, the window's icon

// The system-menu command that opens the About box.
constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Controls
constexpr int IDC_STATIC = -1;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDC_READ_SD = 1000;         // "Read\n SD Card Records"
constexpr int IDC_RECORD_LIST = 1001;     // the record list
constexpr int IDC_STATUS = 1002;          // status field
constexpr int IDC_DOWNLOAD = 1003;        // "Download" / "Save to file" / "Download to OV"
constexpr int IDC_DEBUG_LIST = 1004;      // debug list
constexpr int IDC_SCNT = 1005;            // hidden "scnt" field
constexpr int IDC_SAVE_DEBUG = 1006;      // "save debug file"
constexpr int IDC_UDP_ENABLE = 1007;      // "UDP enable"
constexpr int IDC_SAVE_UDP = 1008;        // "save UDP file"
constexpr int IDC_TEST_OV = 1009;         // "Test - OV"
constexpr int IDC_PROGRESS = 1010;        // progress field
constexpr int IDC_CATEGORY = 1011;        // category combo box
constexpr int IDC_OLD_PARAMETERS = 1012;  // "Old parameters"
constexpr int IDC_DEBUG_WINDOW = 1013;    // hidden "Debug window" check box
constexpr int IDC_SAVE_SOUND = 1014;      // "Save Sound to ZOR"
constexpr int IDC_DELETE = 1015;          // hidden "Delete"
constexpr int IDC_ADD = 1016;             // hidden "Add"
constexpr int IDC_TEST2 = 1017;           // "Test2"
constexpr int IDC_REALTIME = 1018;        // "Start\n RealTime mode"
constexpr int IDC_BREAK = 1019;           // hidden "Break"
constexpr int IDC_START_ORVANE = 1020;    // "Start\n Orvane"
constexpr int IDC_READ_FILE = 1021;       // "Read data\n from file"
