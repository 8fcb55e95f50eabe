// Presentation spaces: a handle names the window whose font is measured, or
// the desktop for the screen's space, whose device is the screen.
#include "../pmgpi.h"
#include "windowimpl.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Handles are 1-based indexes; a released space's slot is reused.
std::vector<HWND>& Spaces()
{
    static std::vector<HWND> spaces;
    return spaces;
}

HWND WindowOfPS(HPS hps)
{
    return hps >= 1 && hps <= Spaces().size() ? Spaces()[hps - 1] : NULLHANDLE;
}

HPS NewPS(HWND hwnd)
{
    auto& spaces = Spaces();
    for (size_t i = 0; i < spaces.size(); ++i)
        if (!spaces[i]) {
            spaces[i] = hwnd;
            return static_cast<HPS>(i + 1);
        }
    spaces.push_back(hwnd);
    return static_cast<HPS>(spaces.size());
}

constexpr HDC kScreenDevice = 1;

} // namespace

HPS WinGetPS(HWND hwnd)
{
    return IsRealWindow(hwnd) ? NewPS(hwnd) : 0;
}

HPS WinGetScreenPS(HWND)
{
    return NewPS(HWND_DESKTOP);
}

BOOL WinReleasePS(HPS hps)
{
    if (!WindowOfPS(hps))
        return FALSE;
    Spaces()[hps - 1] = NULLHANDLE;
    return TRUE;
}

BOOL GpiQueryFontMetrics(HPS hps, LONG cbMetrics, FONTMETRICS* metrics)
{
    QWidget* widget = WidgetOf(WindowOfPS(hps));
    if (!widget || !metrics || cbMetrics <= 0)
        return FALSE;
    QFontMetrics fm(widget->font());
    FONTMETRICS m{};
    QByteArray family = widget->font().family().toLocal8Bit();
    std::strncpy(m.szFamilyname, family.constData(), sizeof m.szFamilyname - 1);
    std::strncpy(m.szFacename, family.constData(), sizeof m.szFacename - 1);
    m.lEmHeight = fm.ascent();
    m.lXHeight = fm.xHeight();
    m.lMaxAscender = fm.ascent();
    m.lMaxDescender = fm.descent();
    m.lExternalLeading = fm.leading();
    m.lAveCharWidth = fm.averageCharWidth();
    m.lMaxCharInc = fm.maxWidth();
    m.lMaxBaselineExt = fm.height();
    std::memcpy(metrics, &m, std::min<size_t>(sizeof m, static_cast<size_t>(cbMetrics)));
    return TRUE;
}

HDC GpiQueryDevice(HPS hps)
{
    return WindowOfPS(hps) ? kScreenDevice : 0;
}

BOOL DevQueryCaps(HDC hdc, LONG start, LONG count, LONG* values)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (hdc != kScreenDevice || !screen || !values || count < 0)
        return FALSE;
    for (LONG i = 0; i < count; ++i) {
        switch (start + i) {
        case CAPS_HORIZONTAL_FONT_RES:
            values[i] = static_cast<LONG>(std::lround(screen->logicalDotsPerInchX()));
            break;
        case CAPS_VERTICAL_FONT_RES:
            values[i] = static_cast<LONG>(std::lround(screen->logicalDotsPerInchY()));
            break;
        default:
            return FALSE;
        }
    }
    return TRUE;
}
