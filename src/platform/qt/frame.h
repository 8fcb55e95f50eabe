// The standard frame window: a top-level widget that lays out its frame
// controls through WM_QUERYFRAMECTLCOUNT and WM_FORMATFRAME.
#pragma once

#include "windowinternals.h"

QWidget* CreateFrameWidget(HWND hwnd, ULONG frameCreateFlags);
bool IsFrame(HWND hwnd);
MRESULT FrameDefaultProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The frame-only part of WinSetWindowPos: minimize, maximize, activate, lay out.
void ApplyFrameFlags(HWND hwnd, ULONG fl);
// The frame's rectangle on the screen, in Qt's coordinates.
QRect FrameRect(HWND hwnd);
// Sends the frame WM_SIZE (mp1 the size last reported, mp2 the new one) when
// its size differs from the one last reported.
void ReportFrameSize(HWND hwnd);
// Asks the frame's procedure for the layout of its controls and applies it.
void FormatFrame(HWND hwnd);

MRESULT DefaultWindowParams(HWND hwnd, ULONG msg, WNDPARAMS* params);
