// The application shell's procedures and the routines other subsystems use.
#pragma once

#include "pmwin.h"

MRESULT MainWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Message box with printf-style text, title "Editor", with an alarm.
void MsgBox(PCSZ format, ...) __attribute__((format(printf, 1, 2)));
// Centres a dialog over a window, kept on the screen.
void CenterDlg(HWND hwndDlg, HWND hwndRef);

// The save-changes question, asked when the text is modified. Returns false
// when the action must be abandoned: Cancel, or Yes and the save failed.
bool AskSaveChanges(HWND hwndOwner);

// The program's life: start-up, message loop and shutdown; returns 0.
int QuorvaneMain(int argc, char** argv);
