// The client window's procedure: keeps the edit control filling the client,
// shows the cursor's line and column, follows the edit control's
// notifications and runs the close sequence.
#include "commands.h"
#include "encoding.h"
#include "common/globals.h"
#include "common/msgbox.h"
#include "documents/journal.h"
#include "editing/editing.h"
#include "filesearch/filesearch.h"
#include "settings.h"
#include "shell.h"

#include "pmmle.h"

#include <cstdio>
#include <cstring>

namespace {

void FillClientWithEditor(HWND hwnd)
{
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    WinSetWindowPos(hwndMLE, HWND_TOP, 0, 0, swp.cx, swp.cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
}

// The timer that counts the column on in slices while the program is idle.
constexpr ULONG kColumnTimer = 2;

// Shows the cursor's line and column. Far into a long line the column is
// counted a slice at a time: until it is known it shows as "...", and the
// column timer counts on.
void ShowCursorPosition(LONG cursor)
{
    auto line = static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_LINEFROMCHAR, MPFROMLONG(cursor), nullptr)));
    auto lineStart = static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_CHARFROMLINE, MPFROMLONG(line), nullptr)));
    // The column counts characters, which in UTF-8 may be several bytes each.
    auto column = static_cast<LONG>(
        LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYCHARCOUNTSLICE, MPFROMLONG(lineStart), MPFROMLONG(cursor))));
    char text[64];
    if (column < 0) {
        std::snprintf(text, sizeof text, "line: %-5d col: ...", line + 1);
        WinStartTimer(hab, hwndClient, kColumnTimer, 0);
    } else {
        std::snprintf(text, sizeof text, "line: %-5d col: %-5d", line + 1, column + 1);
        WinStopTimer(hab, hwndClient, kColumnTimer);
    }
    WinSetWindowText(hwndStatus, text);
}

LONG QueryCursor()
{
    return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL), nullptr)));
}

// Rewrites the status line only when the cursor has moved since last time.
// While the HTML clean-up runs the line tells of it instead, and is
// rewritten once it has ended. The encoding has a field of its own.
void UpdateCursorStatus()
{
    UpdateEncodingField();
    if (fCleaningText) {
        lLastCursor = -1;
        return;
    }
    const LONG cursor = QueryCursor();
    if (cursor == lLastCursor)
        return;
    lLastCursor = cursor;
    ShowCursorPosition(cursor);
}

// A slice of the column's count, for the cursor where it is now. What
// another command wrote to the status line meanwhile stays.
void CountColumnOn()
{
    char status[128] = "";
    WinQueryWindowText(hwndStatus, sizeof status, status);
    if (fCleaningText || !std::strstr(status, "col: ...")) {
        WinStopTimer(hab, hwndClient, kColumnTimer);
        return;
    }
    lLastCursor = QueryCursor();
    ShowCursorPosition(lLastCursor);
}

MRESULT OnControlNotification(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    if (SHORT1FROMMP(mp1) == ID_ENCODING) {
        if (SHORT2FROMMP(mp1) == SN_CLICKED)
            ShowEncodingMenu(hwnd);
        return nullptr;
    }
    switch (SHORT2FROMMP(mp1)) {
    case MLN_OVERFLOW:
        if (SHORT1FROMMP(mp1) == ID_MLE)
            MsgBox("File too large for MLE");
        return nullptr;
    case MLN_CHANGE:
        if (SHORT1FROMMP(mp1) == ID_MLE)
            fModified = 1;
        return nullptr;
    case MLN_OVERWRITE:
        // "OVR" shows at the status line's end, beside whatever it says.
        if (SHORT1FROMMP(mp1) == ID_MLE) {
            fOverwrite = LONGFROMMP(mp2) ? 1 : 0;
            WinSendMsg(hwndFrame, WM_UPDATEFRAME, nullptr, nullptr);
        }
        return nullptr;
    case MLN_CHARSLACKING:
        if (SHORT1FROMMP(mp1) == ID_MLE)
            TellCharactersLacking();
        return nullptr;
    default:
        return WinDefWindowProc(hwnd, WM_CONTROL, mp1, mp2);
    }
}

// Asks about unsaved changes and stores the window position and the file
// search dialog's size; then the default processing ends the program.
MRESULT OnClose(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    // A running file search no longer keeps the question and the position
    // from happening: closing must not lose unsaved text.
    if (!AskSaveChanges(hwndClient))
        return nullptr;
    JournalEndOfSession();
    SWP swp;
    WinQueryWindowPos(hwndFrame, &swp);
    WriteSavedPosition(SAVEDPOS{swp.x, swp.y, swp.cx, swp.cy});
    StoreFileSearchDlgSize();
    return WinDefWindowProc(hwnd, WM_CLOSE, mp1, mp2);
}

} // namespace

MRESULT MainWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_SIZE:
        FillClientWithEditor(hwnd);
        break;
    case WM_TIMER:
        if (SHORT1FROMMP(mp1) == kColumnTimer) {
            CountColumnOn();
            break;
        }
        UpdateCursorStatus();
        ReportJournalTrouble();
        break;
    case WM_CONTROL:
        return OnControlNotification(hwnd, mp1, mp2);
    case WM_CONTEXTMENU:
        ShowEditContextMenu(hwnd, mp1);
        return MRFROMLONG(TRUE);
    case WM_CLOSE:
        return OnClose(hwnd, mp1, mp2);
    case WM_COMMAND:
        return RunCommand(hwnd, SHORT1FROMMP(mp1), mp1, mp2);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
