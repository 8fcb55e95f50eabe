// Font selection: the font dialog started from the edit control's font, and
// the cell size of an outline font from the screen's resolution.
#include "editing.h"

#include "common/globals.h"

#include "pmgpi.h"
#include "pmprf.h"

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
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    LONG horizontal = 0;
    LONG vertical = 0;
    DevQueryCaps(GpiQueryDevice(hps), CAPS_HORIZONTAL_FONT_RES, 1, &horizontal);
    DevQueryCaps(GpiQueryDevice(hps), CAPS_VERTICAL_FONT_RES, 1, &vertical);
    pfat->lMaxBaselineExt = PixelsFromPoints(fx, vertical);
    pfat->lAveCharWidth = PixelsFromPoints(fx, horizontal);
    WinReleasePS(hps);
}

void SelectFont(HWND hwndMLE)
{
    CHAR szFamilyname[CCHMAXPATH];
    std::memset(&fontDlg, 0, sizeof fontDlg);
    WinSendMsg(hwndMLE, MLM_QUERYFONT, &fontDlg.fAttrs, nullptr);
    const FONTMETRICS metrics = MeasureFont(hwndMLE, fontDlg.fAttrs);
    std::memcpy(szFamilyname, metrics.szFamilyname, sizeof metrics.szFamilyname);
    szFamilyname[sizeof metrics.szFamilyname - 1] = '\0';

    fontDlg.cbSize = sizeof fontDlg;
    fontDlg.hpsScreen = WinGetScreenPS(HWND_DESKTOP);
    fontDlg.pszTitle = PtrToSlot("font");
    fontDlg.pszPreview = PtrToSlot("abcABC");
    fontDlg.pszFamilyname = PtrToSlot(szFamilyname);
    fontDlg.usFamilyBufLen = sizeof szFamilyname;
    fontDlg.fxPointSize = fxLastPointSize;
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
    // Only a pure outline font is sized here; any other keeps the dialog's cell size.
    if (fontDlg.fAttrs.fsFontUse == FATTR_FONTUSE_OUTLINE)
        FontSizeFromRes(fontDlg.fxPointSize, &fontDlg.fAttrs);
    WinReleasePS(fontDlg.hpsScreen);
    WinSendMsg(hwndMLE, MLM_SETFONT, &fontDlg.fAttrs, nullptr);
    PrfWriteProfileData(HINI_USERPROFILE, "KORA", "font", &fontDlg, sizeof fontDlg);
}
