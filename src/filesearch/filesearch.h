// The file search dialog and its worker, as the shell uses them.
#pragma once

#include "pmwin.h"

inline constexpr ULONG IDD_FILESEARCH = 1001;

// Creation data of the dialog: how a found file is loaded into the editor,
// where the dialog's size is kept between two openings, and the main window.
struct FILESEARCHPARAMS {
    // Loads a found file into the editor (asking about unsaved changes first).
    void (*pfnLoadFile)(PCSZ path);
    // The size (pixels) the dialog had when it was last closed or the
    // program ended; false when
    // none is known, and the template's size applies.
    bool (*pfnQuerySize)(LONG* cx, LONG* cy);
    void (*pfnStoreSize)(LONG cx, LONG cy);
    // The main window. It owns the dialog without being blocked by it: the
    // dialog stays above it and, like it, takes no input while a modal
    // window of it is up, so a found file never loads in the middle of
    // another command.
    HWND hwndMain;
};

// The procedure of dialog IDD_FILESEARCH; run it with WinDlgBox and a
// FILESEARCHPARAMS as creation data.
MRESULT FileSearchDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Brings the open file search dialog to the front and gives it the focus;
// nothing when it is not open.
void ActivateFileSearchDlg();
// Stores the open dialog's size as its closing does, for a program that
// ends with the dialog still open; nothing when it is not open.
void StoreFileSearchDlgSize();

// One search for the dialog named by hwndThreadTarget; the argument is not used.
void FileSearchThread(void* arg);
