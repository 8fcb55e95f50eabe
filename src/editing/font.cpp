// Font selection: the font dialog started from the edit control's font, and
// the cell size of an outline font from the screen's resolution.
#include "editing.h"

#include "common/globals.h"

#include "pmgpi.h"
#include "pmprf.h"

#include <algorithm>
#include <cstring>

FIXED fxLastPointSize = 0;

namespace {

constexpr LONG kLogicalFont = 1;
constexpr USHORT kFontDlgId = 902;

// The control's font, measured through a logical font made from its attributes.
FONTMETRICS MeasureFont(HWND hwndMLE, const FATTRS& attrs)
{
    FONTMETRICS metrics{};
    HPS hps = WinGetPS(hwndMLE);
    GpiCreateLogFont(hps, attrs.szFacename, kLogicalFont, &attrs);
    GpiSetCharSet(hps, kLogicalFont);
    GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
    GpiSetCharSet(hps, LCID_DEFAULT);
    GpiDeleteSetId(hps, kLogicalFont);
    WinReleasePS(hps);
    return metrics;
}

// Pixels per inch of the screen's fonts, across (CAPS_HORIZONTAL_FONT_RES)
// or down (CAPS_VERTICAL_FONT_RES).
LONG ScreenResolution(LONG caps)
{
    LONG value = 0;
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    DevQueryCaps(GpiQueryDevice(hps), caps, 1, &value);
    WinReleasePS(hps);
    return value;
}

// The size the dialog opens at for a font whose cell is `pixels` high: the
// size accepted last, while it still gives that cell through the size
// formula; else the whole point size that does (the dialog offers whole
// points, and the formula truncates: 15 pixels at 96 per inch are 12
// points, not 11.25); else the nearest whole point size.
FIXED OpeningPointSize(LONG pixels)
{
    const LONG resolution = ScreenResolution(CAPS_VERTICAL_FONT_RES);
    if (resolution <= 0 || pixels <= 0)
        return fxLastPointSize;
    if (fxLastPointSize > 0 && PixelsFromPoints(fxLastPointSize, resolution) == pixels)
        return fxLastPointSize;
    const LONG nearest = std::max<LONG>(1, (pixels * 72 + resolution / 2) / resolution);
    for (LONG points = std::max<LONG>(1, nearest - 2); points <= nearest + 2; ++points)
        if (PixelsFromPoints(MAKEFIXED(static_cast<SHORT>(points), 0), resolution) == pixels)
            return MAKEFIXED(static_cast<SHORT>(points), 0);
    return MAKEFIXED(static_cast<SHORT>(nearest), 0);
}

// The dialog accepted at the size it opened with, in the same face and style.
bool Unchanged(const FATTRS& before, FIXED openedAt)
{
    return fontDlg.fxPointSize == openedAt && fontDlg.fAttrs.fsSelection == before.fsSelection &&
           std::strncmp(fontDlg.fAttrs.szFacename, before.szFacename, FACESIZE) == 0;
}

} // namespace

LONG PixelsFromPoints(FIXED fx, LONG pixelsPerInch)
{
    // Dividing first loses a little: 12 points at 96 per inch give 15, not 16.
    const LONG inches = fx / 72;
    const ULONG product = static_cast<ULONG>(inches) * static_cast<ULONG>(pixelsPerInch);
    return static_cast<LONG>((product >> 16) & 0xFFFF);
}

void FontSizeFromRes(FIXED fx, FATTRS* pfat)
{
    pfat->lMaxBaselineExt = PixelsFromPoints(fx, ScreenResolution(CAPS_VERTICAL_FONT_RES));
    pfat->lAveCharWidth = PixelsFromPoints(fx, ScreenResolution(CAPS_HORIZONTAL_FONT_RES));
}

void SelectFont(HWND hwndMLE)
{
    CHAR szFamilyname[CCHMAXPATH];
    std::memset(&fontDlg, 0, sizeof fontDlg);
    WinSendMsg(hwndMLE, MLM_QUERYFONT, &fontDlg.fAttrs, nullptr);
    const FATTRS current = fontDlg.fAttrs;
    const FONTMETRICS metrics = MeasureFont(hwndMLE, fontDlg.fAttrs);
    std::memcpy(szFamilyname, metrics.szFamilyname, sizeof metrics.szFamilyname);
    szFamilyname[sizeof metrics.szFamilyname - 1] = '\0';

    fontDlg.cbSize = sizeof fontDlg;
    fontDlg.hpsScreen = WinGetScreenPS(HWND_DESKTOP);
    fontDlg.pszTitle = PtrToSlot("font");
    fontDlg.pszPreview = PtrToSlot("abcABC");
    fontDlg.pszFamilyname = PtrToSlot(szFamilyname);
    fontDlg.usFamilyBufLen = sizeof szFamilyname;
    // At the current size, so that OK without a change keeps the font.
    fontDlg.fxPointSize = OpeningPointSize(current.lMaxBaselineExt);
    const FIXED openedAt = fontDlg.fxPointSize;
    fontDlg.fl = FNTS_CENTER | FNTS_INITFROMFATTRS;
    fontDlg.flType = metrics.fsType;
    fontDlg.clrFore = CLR_BLACK;
    fontDlg.clrBack = CLR_WHITE;
    fontDlg.sNominalPointSize = metrics.sNominalPointSize;
    fontDlg.usWeight = metrics.usWeightClass;
    fontDlg.usWidth = metrics.usWidthClass;
    fontDlg.usDlgId = kFontDlgId;

    WinFontDlg(HWND_DESKTOP, hwndMLE, &fontDlg);
    if (fontDlg.lReturn != DID_OK) {
        WinReleasePS(fontDlg.hpsScreen);
        return;
    }
    fxLastPointSize = fontDlg.fxPointSize;
    // Only a pure outline font is sized here; any other keeps the dialog's
    // cell size. A font accepted unchanged keeps its cell to the pixel, also
    // one no whole point size gives.
    if (Unchanged(current, openedAt))
        fontDlg.fAttrs = current;
    else if (fontDlg.fAttrs.fsFontUse == FATTR_FONTUSE_OUTLINE)
        FontSizeFromRes(fontDlg.fxPointSize, &fontDlg.fAttrs);
    WinReleasePS(fontDlg.hpsScreen);
    WinSendMsg(hwndMLE, MLM_SETFONT, &fontDlg.fAttrs, nullptr);
    PrfWriteProfileData(HINI_USERPROFILE, "KORA", "font", &fontDlg, sizeof fontDlg);
}
