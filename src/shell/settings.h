// The two profile records of application "KORA": the window position and
// the editor font.
#pragma once

#include "pmfont.h"
#include "pmwin.h"

// Frame rectangle in desktop coordinates (origin lower left), stored as
// 16 bytes: x, y, cx, cy, each 32-bit signed little-endian.
struct SAVEDPOS {
    LONG x;
    LONG y;
    LONG cx;
    LONG cy;
};

// A record that is missing, of the wrong size, or that would give a window or
// a font nobody can use reads as false, so the defaults apply.
bool ReadSavedPosition(SAVEDPOS* pos);
void WriteSavedPosition(const SAVEDPOS& pos);
// The file search dialog's size in pixels, stored under "searchsize" as 8
// bytes: cx, cy, each 32-bit signed little-endian.
bool ReadSavedSearchSize(LONG* cx, LONG* cy);
void WriteSavedSearchSize(LONG cx, LONG cy);
bool ReadSavedFont(FONTDLG* dlg);
void WriteSavedFont(const FONTDLG& dlg);
