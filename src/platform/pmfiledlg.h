// The standard file dialog: Open and Save As, paths as bytes.
#pragma once

#include "pmtypes.h"

inline constexpr LONG DID_OK = 1;
inline constexpr LONG DID_CANCEL = 2;

// FILEDLG fl flags.
inline constexpr ULONG FDS_CENTER = 0x00000001;
inline constexpr ULONG FDS_OPEN_DIALOG = 0x00000100;
inline constexpr ULONG FDS_SAVEAS_DIALOG = 0x00000200;
inline constexpr ULONG FDS_MULTIPLESEL = 0x00000400;
inline constexpr ULONG FDS_ENABLEFILELB = 0x00000800;

// FILEDLG lSRC results.
inline constexpr LONG FDS_SUCCESSFUL = 0;
inline constexpr LONG FDS_ERR_PATH_TOO_LONG = 1; // the chosen path does not fit szFullFile

struct FILEDLG {
    ULONG cbSize; // sizeof(FILEDLG)
    ULONG fl;     // FDS_*: FDS_OPEN_DIALOG or FDS_SAVEAS_DIALOG
    ULONG ulUser;
    LONG lReturn; // out: DID_OK when a file was chosen, DID_CANCEL otherwise
    LONG lSRC;    // out: FDS_SUCCESSFUL or FDS_ERR_*
    PSZ pszTitle;     // nullptr: the dialog's own title
    PSZ pszOKButton;  // nullptr: the dialog's own button text
    PVOID pfnDlgProc; // not supported; must be nullptr
    PSZ pszIType;     // not supported
    LONG x;
    LONG y;
    // In: the suggested name, or a folder ending with "/" to start in with no
    // name suggested, or empty for the current directory. Out on DID_OK: the
    // chosen full path, in the file system's bytes.
    CHAR szFullFile[260];
};
using PFILEDLG = FILEDLG*;

// Runs the dialog modally, owned by hwndOwner. Returns a non-null value when
// the dialog ran (the outcome is in lReturn), NULLHANDLE for a bad record.
// Under scripted answers it shows nothing and takes the next file dialog answer.
HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild);
