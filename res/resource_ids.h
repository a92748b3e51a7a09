/* Identifiers of the program's resources, shared by the resource script and
   the code. Plain defines (no pragma), so the resource compiler reads it. */
#ifndef QUILLON_RESOURCE_IDS_H
#define QUILLON_RESOURCE_IDS_H

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_QUILLON_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_UPDATE_FIRMWARE 1001
#define IDC_ADAPTER_NOTE 1008
#define IDC_NEWEST_VERSION 1009
#define IDC_CABLE_NOTE 1010

/* System-menu command of the About box; the low four bits are not part of it. */
#define IDM_ABOUTBOX 0x0010

#endif
