// Helpers of the main window procedure, shared between its files.
#pragma once

#include "pmwin.h"

// Cursor offset last shown in the status line.
extern LONG lLastCursor;

// Carries out a menu or toolbar command. Returns what WM_COMMAND returns.
MRESULT RunCommand(HWND hwnd, USHORT id, MPARAM mp1, MPARAM mp2);
