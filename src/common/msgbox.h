// Message boxes and dialog placement shared by every part of the program.
#pragma once

#include "pmwin.h"

// Message box with printf-style text, title "Editor", with an alarm.
void MsgBox(PCSZ format, ...) __attribute__((format(printf, 1, 2)));
// Centres a dialog over a window, kept on the screen.
void CenterDlg(HWND hwndDlg, HWND hwndRef);

// The save-changes question, asked when the text is modified; hwndOwner owns
// the box. Yes saves through the main window's Save command. Returns false
// when the action must be abandoned: Cancel, or Yes and the save failed.
bool AskSaveChanges(HWND hwndOwner);

// WM_COMMAND's result for IDM_SAVE when the save failed; the save-changes
// question then abandons its action.
inline MRESULT SaveFailedResult() { return MRFROMLONG(1); }
