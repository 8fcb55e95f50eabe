// Presentation spaces and font metrics, as far as the program measures text.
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
