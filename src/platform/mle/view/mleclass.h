// The multi-line edit control's window class (WC_MLE).
#pragma once

#include "pmtypes.h"

// Registers WC_MLE with the window layer; called once by WinInitialize.
void RegisterMleClass();

// The class's default procedure: every MLM_* request of pmmle.h, window
// text through WM_SETWINDOWPARAMS / WM_QUERYWINDOWPARAMS, the rest to
// WinDefWindowProc.
MRESULT MleWndDefProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
