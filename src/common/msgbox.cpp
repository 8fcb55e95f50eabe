// Message boxes: MsgBox, the save-changes question, and centring dialogs.
#include "common/msgbox.h"

#include "common/globals.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

void MsgBox(PCSZ format, ...)
{
    std::unique_ptr<char[]> text(new (std::nothrow) char[1024]);
    if (!text) {
        WinAlarm(HWND_DESKTOP, WA_ERROR);
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.get(), 1024, format, args);
    va_end(args);
    WinAlarm(HWND_DESKTOP, WA_WARNING);
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.get(), "Editor", 1, MB_OK | MB_MOVEABLE);
}

bool AskSaveChanges(HWND hwndOwner)
{
    if (!fModified)
        return true;
    switch (WinMessageBox(HWND_DESKTOP, hwndOwner, "Save File ?", "File was changed", 0,
                          MB_YESNOCANCEL | MB_ICONQUESTION | MB_MOVEABLE)) {
    case MBID_YES:
        // A failed save abandons the action, so unsaved text is never lost.
        return WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(IDM_SAVE), MPFROM2SHORT(CMDSRC_OTHER, FALSE)) !=
               SaveFailedResult();
    case MBID_CANCEL:
        return false;
    default:
        return true;
    }
}

void CenterDlg(HWND hwndDlg, HWND hwndRef)
{
    const auto screenCx = static_cast<SHORT>(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
    const auto screenCy = static_cast<SHORT>(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
    RECTL rcl;
    WinQueryWindowRect(hwndRef, &rcl);
    WinMapWindowPoints(hwndRef, HWND_DESKTOP, reinterpret_cast<POINTL*>(&rcl), 2);
    SWP swp;
    WinQueryWindowPos(hwndDlg, &swp);

    LONG x = rcl.xLeft + (rcl.xRight - rcl.xLeft - swp.cx) / 2;
    LONG y = rcl.yBottom + (rcl.yTop - rcl.yBottom - swp.cy) / 2;
    // The upper clamp comes last: a dialog larger than the screen ends at a
    // negative position.
    x = std::max<LONG>(x, 0);
    if (x >= screenCx - swp.cx)
        x = screenCx - swp.cx;
    y = std::max<LONG>(y, 0);
    if (y >= screenCy - swp.cy)
        y = screenCy - swp.cy;
    WinSetWindowPos(hwndDlg, HWND_TOP, x, y, 0, 0, SWP_MOVE);
}
