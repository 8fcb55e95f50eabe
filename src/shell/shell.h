// The application shell's procedures and the routines other subsystems use.
#pragma once

#include "pmwin.h"

MRESULT MainWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The program's life: start-up, message loop and shutdown; returns 0.
int QuorvaneMain(int argc, char** argv);
