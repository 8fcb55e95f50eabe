// Presentation spaces, font metrics and the screen's font resolution, as far
// as the program measures text.
#pragma once

#include "pmfont.h"
#include "pmtypes.h"

// FONTMETRICS fsType: every character is as wide as every other.
inline constexpr USHORT FM_TYPE_FIXED = 0x0001;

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
    USHORT usWeightClass; // 1 (thin) to 9 (black); 4 normal, 7 bold
    USHORT usWidthClass;  // 1 (ultra-condensed) to 9 (ultra-expanded); 5 normal
    SHORT sNominalPointSize; // in tenths of a point
    USHORT fsType;        // FM_TYPE_*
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

// Logical fonts of a presentation space: GpiCreateLogFont makes one from
// font attributes under an id from 1 to 254, GpiSetCharSet selects it (or
// LCID_DEFAULT, the window's own font) for GpiQueryFontMetrics, and
// GpiDeleteSetId forgets it. A face this system lacks is stood in for as
// the window's font would be (see FATTRS).
inline constexpr LONG LCID_DEFAULT = 0;
inline constexpr LONG GPI_ERROR = 0;
inline constexpr LONG FONT_DEFAULT = 1; // a stand-in face was taken
inline constexpr LONG FONT_MATCH = 2;
LONG GpiCreateLogFont(HPS hps, PCSZ name, LONG lcid, const FATTRS* attrs);
BOOL GpiSetCharSet(HPS hps, LONG lcid);
BOOL GpiDeleteSetId(HPS hps, LONG lcid);
