// Presentation spaces, font metrics and the screen's font resolution, as far
// as the program measures text.
#pragma once

#include "pmtypes.h"

struct FONTMETRICS {
    CHAR szFamilyname[32];
    CHAR szFacename[32];
    LONG lEmHeight;
    LONG lXHeight;
    LONG lMaxAscender;
    LONG lMaxDescender;
    LONG lInternalLeading;
    LONG lExternalLeading;
    LONG lAveCharWidth;
    LONG lMaxCharInc;
    LONG lMaxBaselineExt; // the height of one line of text
};

HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
BOOL GpiQueryFontMetrics(HPS hps, LONG cbMetrics, FONTMETRICS* metrics);

// The screen as a device. Its font resolution (pixels per inch) turns point
// sizes into the pixel sizes that font attributes hold.
using HDC = ULONG;
inline constexpr LONG CAPS_HORIZONTAL_FONT_RES = 32;
inline constexpr LONG CAPS_VERTICAL_FONT_RES = 33;

HPS WinGetScreenPS(HWND hwndDesktop);
HDC GpiQueryDevice(HPS hps);
// Copies count capabilities from index start on into values; FALSE for an
// unknown device or index.
BOOL DevQueryCaps(HDC hdc, LONG start, LONG count, LONG* values);
