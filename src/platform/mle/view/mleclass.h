// The multi-line edit control's window class (WC_MLE).
#pragma once

#include "mle/editor/commands.h"
#include "pmtypes.h"

// Registers WC_MLE with the window layer; called once by WinInitialize.
void RegisterMleClass();

// The class's default procedure: every MLM_* request of pmmle.h, window
// text through WM_SETWINDOWPARAMS / WM_QUERYWINDOWPARAMS, the rest to
// WinDefWindowProc.
MRESULT MleWndDefProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The command an Edit menu message (MLM_UNDO, MLM_CUT ...) runs: the one
// the control's keys run as well. Command::None for any other message.
mle::Command MleCommandOf(ULONG msg);
