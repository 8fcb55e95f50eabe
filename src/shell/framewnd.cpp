// The frame's subclass: adds the text menu bar above the toolbar and the
// status line below the client (with the encoding's and the overwrite
// mode's fields at its right end) to the frame's own layout.
#include "common/globals.h"
#include "shell.h"

#include "pmgpi.h"

#include <algorithm>

namespace {

MRESULT CallPrevious(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto previous = reinterpret_cast<PFNWP>(WinQueryWindowPtr(hwnd, QWL_USER));
    return previous ? previous(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

LONG StatusLineHeight()
{
    FONTMETRICS metrics{};
    HPS hps = WinGetPS(hwndStatus);
    GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
    WinReleasePS(hps);
    return metrics.lMaxBaselineExt;
}

// The text menu bar takes the toolbar's place at the top and pushes it down.
void PlaceTextMenu(SWP& m, SWP& t, SWP& c)
{
    m.fl = t.fl;
    m.cx = c.cx;
    m.cy = c.cy;
    m.hwndInsertBehind = HWND_TOP;
    m.hwnd = hwndMenu;
    WinSendMsg(hwndMenu, WM_ADJUSTWINDOWPOS, &m, nullptr);
    m.x = t.x;
    m.y = t.y + t.cy - m.cy;
    t.y = m.y - t.cy;
    c.cy -= m.cy;
}

// The status line takes the client's bottom.
void PlaceStatusLine(SWP& s, const SWP& t, SWP& c)
{
    s.fl = SWP_SIZE | SWP_MOVE;
    s.cy = StatusLineHeight();
    s.cx = t.cx;
    s.x = c.x;
    s.y = c.y;
    s.hwndInsertBehind = HWND_TOP;
    s.hwnd = hwndStatus;
    c.cy -= s.cy;
    c.y = s.y + s.cy;
}

// While typing overwrites, "OVR" takes the status line's right end; the
// status line keeps its text, only shorter.
void PlaceOverwriteField(SWP& o, SWP& s)
{
    FONTMETRICS metrics{};
    HPS hps = WinGetPS(hwndOverwrite);
    GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
    WinReleasePS(hps);
    o.fl = SWP_SIZE | SWP_MOVE | (fOverwrite ? SWP_SHOW : SWP_HIDE);
    o.cx = fOverwrite ? std::min<LONG>(5 * metrics.lAveCharWidth, s.cx) : 0;
    o.cy = s.cy;
    o.x = s.x + s.cx - o.cx;
    o.y = s.y;
    o.hwndInsertBehind = HWND_TOP;
    o.hwnd = hwndOverwrite;
    s.cx -= o.cx;
}

// The encoding's field takes the status line's right end, as wide as its text.
void PlaceEncodingField(SWP& e, SWP& s)
{
    FONTMETRICS metrics{};
    HPS hps = WinGetPS(hwndEncoding);
    GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
    WinReleasePS(hps);
    CHAR text[32] = "";
    const LONG length = WinQueryWindowText(hwndEncoding, sizeof text, text);
    e.fl = SWP_SIZE | SWP_MOVE | SWP_SHOW;
    e.cx = std::min<LONG>((length + 3) * metrics.lAveCharWidth, s.cx);
    e.cy = s.cy;
    e.x = s.x + s.cx - e.cx;
    e.y = s.y;
    e.hwndInsertBehind = HWND_TOP;
    e.hwnd = hwndEncoding;
    s.cx -= e.cx;
}

MRESULT FormatFrame(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    USHORT n = SHORT1FROMMR(CallPrevious(hwnd, WM_FORMATFRAME, mp1, mp2));
    auto swps = static_cast<PSWP>(mp1);
    HWND client = WinWindowFromID(hwndFrame, FID_CLIENT);
    PSWP c = nullptr;
    PSWP t = nullptr;
    for (USHORT i = 0; i < n; ++i) {
        if (!c && swps[i].hwnd == client)
            c = &swps[i];
        if (!t && hwndToolbar && swps[i].hwnd == hwndToolbar)
            t = &swps[i];
    }
    if (!c)
        return MRFROMSHORT(n);
    // Without menus the toolbar's slot is an empty row above the client.
    SWP none{};
    if (!t) {
        none.fl = c->fl;
        none.cx = c->cx;
        none.y = c->y + c->cy;
        t = &none;
    }
    USHORT count = n;
    if (hwndMenu)
        PlaceTextMenu(swps[count++], *t, *c);
    SWP& status = swps[count++];
    PlaceStatusLine(status, *t, *c);
    if (hwndEncoding)
        PlaceEncodingField(swps[count++], status);
    if (hwndOverwrite)
        PlaceOverwriteField(swps[count++], status);
    return MRFROMSHORT(count);
}

} // namespace

MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_QUERYFRAMECTLCOUNT:
        return MRFROMSHORT(SHORT1FROMMR(CallPrevious(hwnd, msg, mp1, mp2)) + 4);
    case WM_FORMATFRAME:
        return FormatFrame(hwnd, mp1, mp2);
    default:
        return CallPrevious(hwnd, msg, mp1, mp2);
    }
}
