// The file search dialog and its worker, as the shell uses them.
#pragma once

#include "pmwin.h"

inline constexpr ULONG IDD_FILESEARCH = 1001;

// Creation data of the dialog: how a found file is loaded into the editor,
// and where the dialog's size is kept between two openings.
struct FILESEARCHPARAMS {
    void (*pfnLoadFile)(PCSZ path);
    // The size (pixels) the dialog had when it was last closed; false when
    // none is known, and the template's size applies.
    bool (*pfnQuerySize)(LONG* cx, LONG* cy);
    void (*pfnStoreSize)(LONG cx, LONG cy);
};

// The procedure of dialog IDD_FILESEARCH; run it with WinDlgBox and a
// FILESEARCHPARAMS as creation data.
MRESULT FileSearchDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// One search for the dialog named by hwndThreadTarget; the argument is not used.
void FileSearchThread(void* arg);
