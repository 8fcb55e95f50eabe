// The standard frame window and its default layout: the current menu bar
// (the last one loaded) along the top, the client below it.
#include "frame.h"
#include "pointer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <vector>

namespace {

// Shows a frame as a top-level Qt widget and keeps its menu bar and client laid out inside it. A
// resize goes to FormatFrame, which asks the window's procedure for positions by message; unless
// the procedure answers itself, FrameDefaultProc has DefaultFormatFrame compute them, and
// FormatFrame applies them. Only then does ReportFrameSize send WM_SIZE, so the procedure finds
// its controls already placed. Two sizes remembered in the widget keep the same size from being
// laid out again by a resize event or reported twice.
class FrameWidget : public QWidget {
public:
    explicit FrameWidget(HWND hwnd) : QWidget(nullptr), hwnd_(hwnd) {}
    // The size FormatFrame last worked on. It starts out invalid, so the first resize event always
    // causes a layout.
    QSize formattedSize;
    QSize reportedSize{0, 0}; // the size the last WM_SIZE gave the procedure

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The procedure decides; the window goes only when the program ends.
        event->ignore();
        WinSendMsg(hwnd_, WM_CLOSE, nullptr, nullptr);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        // When ApplyFrameFlags has already laid out this size, the event that follows has nothing
        // left to place.
        if (event->size() != formattedSize)
            FormatFrame(hwnd_);
        ReportFrameSize(hwnd_);
    }

private:
    HWND hwnd_;
};

// The cast is unchecked: pass only windows whose widget CreateFrameWidget made.
FrameWidget* FrameWidgetOf(HWND hwnd)
{
    return static_cast<FrameWidget*>(WidgetOf(hwnd));
}

// Fills one entry per control present and returns how many. The array must have room for the
// number given by WM_QUERYFRAMECTLCOUNT. The menu comes first because its height decides what is
// left for the client.
MRESULT DefaultFormatFrame(HWND hwnd, PSWP swps, const RECTL*)
{
    const QSize size = FrameRect(hwnd).size();
    USHORT n = 0;
    // y counts upward from the bottom edge. In a frame 400 high with a menu of 30, the menu gets y
    // 370 and the client y 0 and height 370.
    LONG top = size.height();
    if (HWND menu = WinWindowFromID(hwnd, FID_MENU)) {
        SWP& m = swps[n++];
        m = SWP{};
        m.fl = SWP_SIZE | SWP_MOVE | SWP_SHOW;
        m.cx = size.width();
        m.cy = 0;
        m.hwnd = menu;
        m.hwndInsertBehind = HWND_TOP;
        // The menu can set its own height in the entry here, so y can be worked out only
        // afterwards. A height left at 0 gives the whole frame to the client.
        WinSendMsg(menu, WM_ADJUSTWINDOWPOS, &m, nullptr);
        m.x = 0;
        m.y = top - m.cy;
        top = m.y;
    }
    if (HWND client = WinWindowFromID(hwnd, FID_CLIENT)) {
        SWP& c = swps[n++];
        c = SWP{};
        c.fl = SWP_SIZE | SWP_MOVE | SWP_SHOW;
        c.x = 0;
        c.y = 0;
        c.cx = size.width();
        // A menu taller than the frame would make this negative; the client then gets height 0.
        c.cy = std::max<LONG>(top, 0);
        c.hwnd = client;
        c.hwndInsertBehind = HWND_TOP;
    }
    return MRFROMSHORT(n);
}

} // namespace

QWidget* CreateFrameWidget(HWND hwnd, ULONG)
{
    auto widget = new FrameWidget(hwnd);
    widget->setWindowTitle(QString::fromLocal8Bit(hwnd->text.c_str()));
    widget->setMinimumSize(1, 1);
    return widget;
}

// However the size changed (WinSetWindowPos, the user dragging the border),
// the procedure hears of it once.
void ReportFrameSize(HWND hwnd)
{
    FrameWidget* widget = FrameWidgetOf(hwnd);
    if (!widget || widget->size() == widget->reportedSize)
        return;
    const QSize old = widget->reportedSize;
    // Recorded before the call, so a nested report during WM_SIZE does not send the same size
    // again.
    widget->reportedSize = widget->size();
    CallProc(hwnd, WM_SIZE, MPFROM2SHORT(old.width(), old.height()), MPFROM2SHORT(widget->width(), widget->height()));
}

bool IsFrame(HWND hwnd)
{
    // The real-window test must come first, since it guards the access to className.
    return IsRealWindow(hwnd) && hwnd->className == WC_FRAME;
}

QRect FrameRect(HWND hwnd)
{
    QWidget* w = WidgetOf(hwnd);
    return w ? w->geometry() : QRect();
}

void FormatFrame(HWND hwnd)
{
    FrameWidget* widget = FrameWidgetOf(hwnd);
    if (!widget)
        return;
    // Recorded before any message goes out, so a resize event for this size that arrives meanwhile
    // does not start another layout.
    widget->formattedSize = widget->size();
    USHORT count = SHORT1FROMMR(WinSendMsg(hwnd, WM_QUERYFRAMECTLCOUNT, nullptr, nullptr));
    // Entries start zeroed, so one the procedure leaves unfilled has no window and is skipped
    // below.
    std::vector<SWP> swps(count);
    RECTL client{0, 0, widget->width(), widget->height()};
    USHORT n = SHORT1FROMMR(WinSendMsg(hwnd, WM_FORMATFRAME, swps.data(), &client));
    // Bounded by both numbers: if the procedure answers 3 for an array of 2, only two entries are
    // read.
    for (USHORT i = 0; i < n && i < count; ++i) {
        const SWP& s = swps[i];
        if (s.hwnd)
            WinSetWindowPos(s.hwnd, s.hwndInsertBehind, s.x, s.y, s.cx, s.cy, s.fl);
    }
}

// Needs a frame that already has its widget. The state changes come before the layout, which works
// from the widget's size at that moment.
void ApplyFrameFlags(HWND hwnd, ULONG fl)
{
    QWidget* widget = WidgetOf(hwnd);
    if (fl & SWP_MINIMIZE)
        widget->showMinimized();
    if (fl & SWP_MAXIMIZE)
        widget->showMaximized();
    if ((fl & SWP_ACTIVATE) && widget->isVisible()) {
        if (QGuiApplication::platformName() != "offscreen")
            widget->raise();
        widget->activateWindow();
    }
    // Lay out now rather than when the window system reports the new size,
    // so that the frame's controls are placed when WinSetWindowPos returns.
    FormatFrame(hwnd);
}

MRESULT FrameDefaultProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_QUERYFRAMECTLCOUNT:
        // Must count the same controls that DefaultFormatFrame fills in, because FormatFrame sizes
        // its array from this answer.
        return MRFROMSHORT((WinWindowFromID(hwnd, FID_MENU) ? 1 : 0) + (WinWindowFromID(hwnd, FID_CLIENT) ? 1 : 0));
    case WM_FORMATFRAME:
        return DefaultFormatFrame(hwnd, static_cast<PSWP>(mp1), static_cast<const RECTL*>(mp2));
    // Lays out even at an unchanged size, as is needed when a control was added or removed.
    case WM_UPDATEFRAME:
        FormatFrame(hwnd);
        return MRFROMLONG(TRUE);
    case WM_SETWINDOWPARAMS: {
        // Runs first, so the title below is taken from the window text as this call leaves it.
        MRESULT result = DefaultWindowParams(hwnd, msg, static_cast<WNDPARAMS*>(mp1));
        if (QWidget* w = WidgetOf(hwnd))
            w->setWindowTitle(QString::fromLocal8Bit(hwnd->text.c_str()));
        return result;
    }
    case WM_SETICON:
        if (QWidget* w = WidgetOf(hwnd))
            w->setWindowIcon(IconFromPointer(static_cast<HPOINTER>(LONGFROMMP(mp1))));
        return MRFROMLONG(TRUE);
    // A user's attempt to close the window arrives here from closeEvent, so the client decides
    // about it; without a client the default procedure does.
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_CONTROL:
        // What the frame's controls report goes to the client.
        if (HWND client = WinWindowFromID(hwnd, FID_CLIENT))
            return WinSendMsg(client, msg, mp1, mp2);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}
