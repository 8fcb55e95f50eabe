// Window records, classes, creation and destruction, texts, window words,
// positions and focus.
#include "windowinternals.h"
#include "frame.h"
#include "handoff.h"
#include "procwidget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Keeps the record behind each window handle and carries out the window calls on the Qt widget
// tied to it. A window is born in WinCreateWindow or WinCreateStdWindow, which enter its record in
// LiveWindows and join it to a widget through Attach; from then on WidgetOf and HwndOf lead from
// one to the other, and both refuse a handle no longer in that set. Messages go through CallProc
// to the procedure in the record, which WinSubclassWindow can swap. Positions cross between the
// lower-left and Qt's top-left origin in the four conversion functions alone. WinDestroyWindow
// ends the handles first, then the widgets, then the instance data.
struct UserClass {
    PFNWP proc;
    ULONG style;
};

std::unordered_map<std::string, UserClass>& UserClasses()
{
    static std::unordered_map<std::string, UserClass> classes;
    return classes;
}

std::unordered_map<std::string, ControlClass>& ControlClasses()
{
    static std::unordered_map<std::string, ControlClass> classes;
    return classes;
}

// Membership here is what makes a handle valid. Only addresses of records made by the two creation
// functions enter, so HWND_DESKTOP and HWND_OBJECT are not real windows to IsRealWindow.
std::unordered_set<HWND>& LiveWindows()
{
    static std::unordered_set<HWND> windows;
    return windows;
}

const char* kHandleProperty = "quorvane.hwnd";

// A null result makes the new widget a top-level one. That is also what a parent handle that is no
// longer live gives, since WidgetOf then returns nullptr.
QWidget* ParentWidget(HWND hwndParent)
{
    return (hwndParent == HWND_DESKTOP || hwndParent == NULLHANDLE || hwndParent == HWND_OBJECT) ? nullptr
                                                                                                  : WidgetOf(hwndParent);
}

// Sets both directions of the link: the record points to the widget, and a dynamic property on the
// widget holds the record's address for HwndOf.
void Attach(HWND hwnd, QWidget* widget)
{
    hwnd->widget = widget;
    widget->setProperty(kHandleProperty, QVariant::fromValue(static_cast<void*>(hwnd)));
}

} // namespace

// ---- Handles and widgets ----------------------------------------------------------

QWidget* WidgetOf(HWND hwnd)
{
    return IsRealWindow(hwnd) ? hwnd->widget.data() : nullptr;
}

HWND HwndOf(const QWidget* widget)
{
    if (!widget)
        return NULLHANDLE;
    // A widget without the property gives a null pointer here, which IsRealWindow turns into
    // NULLHANDLE. The same check hides a record whose window is being destroyed while its widget
    // still exists.
    auto hwnd = static_cast<HWND>(widget->property(kHandleProperty).value<void*>());
    return IsRealWindow(hwnd) ? hwnd : NULLHANDLE;
}

bool IsRealWindow(HWND hwnd)
{
    // Compares the address only and never reads through it, so a handle to a destroyed window can
    // be asked about too.
    return hwnd && LiveWindows().count(hwnd) != 0;
}

// The height is subtracted as well because y names the lower edge and Qt wants the upper one. In a
// parent 100 high, y 10 with cy 20 gives a Qt top of 100 - 10 - 20 = 70, and FromQtRect turns 70
// back into 10.
QRect ToQtRect(LONG x, LONG y, LONG cx, LONG cy, int parentHeight)
{
    return QRect(x, parentHeight - y - cy, cx, cy);
}

void FromQtRect(const QRect& r, int parentHeight, LONG* x, LONG* y, LONG* cx, LONG* cy)
{
    *x = r.x();
    *y = parentHeight - r.y() - r.height();
    *cx = r.width();
    *cy = r.height();
}

// A point has no height, so only the parent's counts: in an area 100 high, y 10 becomes 90. The
// same subtraction undoes itself in FromQtPoint.
QPoint ToQtPoint(POINTL p, int parentHeight)
{
    return QPoint(p.x, parentHeight - p.y);
}

POINTL FromQtPoint(QPoint p, int parentHeight)
{
    return POINTL{p.x(), parentHeight - p.y()};
}

int ParentHeight(HWND hwnd)
{
    // Goes by the widget's Qt parent, not by the record's parent handle. Without a widget or a Qt
    // parent the screen's height is used, and 0 if there is no screen.
    if (QWidget* parent = WidgetOf(hwnd) ? WidgetOf(hwnd)->parentWidget() : nullptr)
        return parent->height();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

void RegisterControlClass(const std::string& name, ControlClass cls)
{
    ControlClasses()[name] = cls;
}

BOOL WinRegisterClass(HAB, PCSZ className, PFNWP proc, ULONG classStyle, ULONG)
{
    if (!className || !proc)
        return FALSE;
    // Registering a name again replaces its entry for windows created later; existing windows keep
    // the procedure copied into their record.
    UserClasses()[className] = {proc, classStyle};
    return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd)
{
    return IsRealWindow(hwnd);
}

// ---- Creation and destruction -----------------------------------------------------

HWND WinCreateWindow(HWND hwndParent, PCSZ className, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND, ULONG id, PVOID ctlData, PVOID)
{
    if (!className)
        return NULLHANDLE;
    auto hwnd = new WindowImpl;
    hwnd->className = className;
    hwnd->id = id;
    hwnd->style = style;
    hwnd->parent = hwndParent ? hwndParent : HWND_DESKTOP;
    hwnd->owner = hwndOwner;
    hwnd->text = text ? text : "";
    // The record must be live before createWidget runs, or ControlDataOf would return nullptr for
    // it. WidgetOf still gives nullptr during that call, because Attach comes after it.
    LiveWindows().insert(hwnd);

    QWidget* parentWidget = ParentWidget(hwndParent);
    QWidget* widget = nullptr;
    // Built-in classes are looked up first, so a user class registered under the name of one is
    // not reached.
    if (auto c = ControlClasses().find(className); c != ControlClasses().end()) {
        hwnd->proc = c->second.defaultProc;
        widget = c->second.createWidget(hwnd, parentWidget, ctlData);
    } else if (auto u = UserClasses().find(className); u != UserClasses().end()) {
        hwnd->proc = u->second.proc;
        widget = new ProcWidget(parentWidget);
    } else {
        // Nobody has been given this handle yet, so the record can be freed, unlike those of
        // destroyed windows. It leaves the set first, so that no freed address counts as live.
        LiveWindows().erase(hwnd);
        delete hwnd;
        return NULLHANDLE;
    }
    Attach(hwnd, widget);
    // Sent once the widget is attached, so the procedure can use WidgetOf and create children in
    // it. The requested position and size are applied only afterwards, and the procedure's answer
    // is not looked at.
    CallProc(hwnd, WM_CREATE, ctlData, nullptr);
    if (cx || cy)
        widget->setGeometry(ToQtRect(x, y, cx, cy, ParentHeight(hwnd)));
    else
        widget->resize(0, 0);
    if (style & WS_VISIBLE)
        widget->show();
    return hwnd;
}

HWND WinCreateStdWindow(HWND hwndParent, ULONG frameStyle, ULONG* pflCreateFlags, PCSZ clientClass, PCSZ title,
                        ULONG clientStyle, HMODULE, ULONG id, HWND* phwndClient)
{
    auto frame = new WindowImpl;
    frame->className = WC_FRAME;
    frame->id = id;
    frame->style = frameStyle;
    frame->parent = hwndParent;
    frame->text = title ? title : "";
    frame->proc = FrameDefaultProc;
    LiveWindows().insert(frame);
    Attach(frame, CreateFrameWidget(frame, pflCreateFlags ? *pflCreateFlags : 0));

    HWND client = NULLHANDLE;
    // An unknown client class leaves client at NULLHANDLE, yet the frame is still created and
    // returned. The caller's variable is filled after the client's WM_CREATE has run, so that
    // handler can't rely on it.
    if (clientClass && *clientClass)
        client = WinCreateWindow(frame, clientClass, nullptr, clientStyle | WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP,
                                 FID_CLIENT, nullptr, nullptr);
    if (phwndClient)
        *phwndClient = client;
    if (frameStyle & WS_VISIBLE)
        frame->widget->show();
    return frame;
}

// Children go before their parent, so at WM_DESTROY a window's own record, widget and procedure
// still work while its child windows have already ended. For a frame with one client, destroyed
// holds the client, then the frame.
static void DestroyTree(HWND hwnd, std::vector<HWND>& destroyed)
{
    if (QWidget* widget = hwnd->widget) {
        for (QObject* child : widget->children())
            if (auto childWidget = qobject_cast<QWidget*>(child))
                if (HWND childHwnd = HwndOf(childWidget))
                    DestroyTree(childHwnd, destroyed);
    }
    CallProc(hwnd, WM_DESTROY, nullptr, nullptr);
    // Deleting a timer stops it, so none fires for a handle that has left the set.
    for (auto& [id, timer] : hwnd->timers)
        delete timer;
    hwnd->timers.clear();
    LiveWindows().erase(hwnd);
    destroyed.push_back(hwnd);
}

BOOL WinDestroyWindow(HWND hwnd)
{
    if (!IsRealWindow(hwnd))
        return FALSE;
    QWidget* widget = hwnd->widget;
    std::vector<HWND> destroyed;
    DestroyTree(hwnd, destroyed);
    // Deletes the child widgets with it. Every handle collected is already out of LiveWindows, so
    // anything Qt triggers meanwhile is dropped by CallProc.
    delete widget;
    // The records stay allocated: a stale handle then fails IsRealWindow
    // instead of touching freed memory. Their instance data goes, after
    // the widgets that referred to it.
    for (HWND gone : destroyed)
        gone->data.reset();
    return TRUE;
}

// ---- Procedures and window words ----------------------------------------------------

MRESULT CallProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (!IsRealWindow(hwnd) || !hwnd->proc)
        return nullptr;
    return hwnd->proc(hwnd, msg, mp1, mp2);
}

// The caller must keep the returned procedure to pass on the messages it doesn't handle itself.
// CallProc reads the record each time, so the new one gets the very next message.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc)
{
    if (!IsRealWindow(hwnd) || !proc)
        return nullptr;
    PFNWP previous = hwnd->proc;
    hwnd->proc = proc;
    return previous;
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value)
{
    return WinSetWindowPtr(hwnd, index, reinterpret_cast<void*>(static_cast<std::uintptr_t>(value)));
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index)
{
    return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(WinQueryWindowPtr(hwnd, index)));
}

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID value)
{
    // The index counts bytes in steps of four, but each slot holds a whole pointer: 4 is slot 1,
    // 28 is slot 7, and 32 is refused. The test for a negative index is needed on its own, as -1 /
    // 4 is 0 and would reach slot 0.
    if (!IsRealWindow(hwnd) || index < 0 || index / 4 >= static_cast<LONG>(hwnd->words.size()))
        return FALSE;
    hwnd->words[index / 4] = value;
    return TRUE;
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index)
{
    if (!IsRealWindow(hwnd) || index < 0 || index / 4 >= static_cast<LONG>(hwnd->words.size()))
        return nullptr;
    return hwnd->words[index / 4];
}

// ---- Window text --------------------------------------------------------------------

BOOL WinSetWindowText(HWND hwnd, PCSZ text)
{
    // On another thread the function calls itself again on the main one and returns that result.
    if (!handoff::IsMainThread())
        return OnMainThread([&] { return WinSetWindowText(hwnd, text); });
    if (!IsRealWindow(hwnd))
        return FALSE;
    // A null text is sent as an empty one with length 0. The cast only fits the field's type; a
    // procedure must not write through pszText when text is being set.
    WNDPARAMS params{WPM_TEXT | WPM_CCHTEXT, static_cast<ULONG>(text ? std::strlen(text) : 0),
                     const_cast<PSZ>(text ? text : "")};
    return LONGFROMMR(WinSendMsg(hwnd, WM_SETWINDOWPARAMS, &params, nullptr)) ? TRUE : FALSE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH buffer)
{
    if (!handoff::IsMainThread())
        return OnMainThread([&] { return WinQueryWindowText(hwnd, cchBufferMax, buffer); });
    if (!IsRealWindow(hwnd) || !buffer || cchBufferMax <= 0)
        return 0;
    WNDPARAMS params{WPM_TEXT, static_cast<ULONG>(cchBufferMax), buffer};
    // Leaves an empty string in the buffer even if the procedure refuses the request.
    buffer[0] = '\0';
    if (!WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, &params, nullptr))
        return 0;
    return static_cast<LONG>(params.cchText);
}

LONG WinQueryWindowTextLength(HWND hwnd)
{
    if (!handoff::IsMainThread())
        return OnMainThread([&] { return WinQueryWindowTextLength(hwnd); });
    if (!IsRealWindow(hwnd))
        return 0;
    WNDPARAMS params{WPM_CCHTEXT, 0, nullptr};
    WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, &params, nullptr);
    return static_cast<LONG>(params.cchText);
}

// The default handling of window text keeps it in the record.
MRESULT DefaultWindowParams(HWND hwnd, ULONG msg, WNDPARAMS* params)
{
    if (!params)
        return MRFROMLONG(FALSE);
    if (msg == WM_SETWINDOWPARAMS) {
        if (params->fsStatus & WPM_TEXT)
            hwnd->text.assign(params->pszText ? params->pszText : "", params->cchText);
        return MRFROMLONG(TRUE);
    }
    if (params->fsStatus & WPM_TEXT) {
        // Without this, cchText - 1 would wrap round to a huge count.
        if (params->cchText == 0)
            return MRFROMLONG(FALSE);
        // One byte is kept for the terminator: "Ready" into a buffer of 4 copies 3 bytes, "Rea",
        // and reports 3.
        size_t n = std::min<size_t>(hwnd->text.size(), params->cchText - 1);
        std::memcpy(params->pszText, hwnd->text.data(), n);
        params->pszText[n] = '\0';
        params->cchText = static_cast<ULONG>(n);
    } else if (params->fsStatus & WPM_CCHTEXT) {
        params->cchText = static_cast<ULONG>(hwnd->text.size());
    }
    return MRFROMLONG(TRUE);
}

// ---- Positions --------------------------------------------------------------------

BOOL WinSetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    QWidget* widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    const bool frame = IsFrame(hwnd);
    // Taken before anything can change the size, as WM_SIZE below reports the old size and is sent
    // only if the new one differs.
    const QSize oldSize = widget->size();
    if (frame && (fl & SWP_RESTORE))
        widget->showNormal();
    if (fl & (SWP_SIZE | SWP_MOVE)) {
        LONG curX, curY, curCx, curCy;
        FromQtRect(widget->geometry(), ParentHeight(hwnd), &curX, &curY, &curCx, &curCy);
        if (!(fl & SWP_SIZE)) {
            cx = curCx;
            cy = curCy;
        }
        // With SWP_SIZE alone the lower left corner stays put and the window grows upward. In a
        // parent 100 high, y 10 with cy raised from 20 to 50 moves the Qt top from 70 to 40.
        if (!(fl & SWP_MOVE)) {
            x = curX;
            y = curY;
        }
        // A top-level window is at least one pixel wide and high.
        const LONG least = frame ? 1 : 0;
        widget->setGeometry(ToQtRect(x, y, std::max(cx, least), std::max(cy, least), ParentHeight(hwnd)));
    }
    if (fl & SWP_SHOW)
        widget->show();
    if (fl & SWP_HIDE)
        widget->hide();
    if (frame)
        ApplyFrameFlags(hwnd, fl);
    else if (fl & SWP_ZORDER)
        widget->raise();
    if (frame)
        ReportFrameSize(hwnd);
    else if ((fl & SWP_SIZE) && widget->size() != oldSize)
        CallProc(hwnd, WM_SIZE, MPFROM2SHORT(oldSize.width(), oldSize.height()),
                 MPFROM2SHORT(widget->width(), widget->height()));
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    QWidget* widget = WidgetOf(hwnd);
    if (!widget || !pswp)
        return FALSE;
    *pswp = SWP{};
    pswp->hwnd = hwnd;
    QRect r = IsFrame(hwnd) ? FrameRect(hwnd) : widget->geometry();
    FromQtRect(r, ParentHeight(hwnd), &pswp->x, &pswp->y, &pswp->cx, &pswp->cy);
    if (widget->isVisible())
        pswp->fl |= SWP_SHOW;
    if (widget->isMinimized())
        pswp->fl |= SWP_MINIMIZE;
    if (widget->isMaximized())
        pswp->fl |= SWP_MAXIMIZE;
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, RECTL* prcl)
{
    QWidget* widget = WidgetOf(hwnd);
    if (!widget || !prcl)
        return FALSE;
    QSize size = IsFrame(hwnd) ? FrameRect(hwnd).size() : widget->size();
    *prcl = RECTL{0, 0, size.width(), size.height()};
    return TRUE;
}

// Window-relative points (origin lower left) to another window's, the
// desktop being the screen.
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, POINTL* pptl, LONG count)
{
    // A window's own area is its frame rectangle for a frame, else its widget.
    auto height = [](HWND hwnd) {
        if (hwnd == HWND_DESKTOP)
            return ParentHeight(NULLHANDLE);
        return IsFrame(hwnd) ? FrameRect(hwnd).height() : WidgetOf(hwnd)->height();
    };
    // The way leads through Qt's global coordinates. On a screen 1000 high, take a child 200 high
    // with its top left at (50, 300): its point (10, 20) is (10, 180) in Qt's terms, (60, 480)
    // globally and (60, 520) on the desktop.
    auto toGlobal = [&](HWND hwnd, POINTL p) -> QPoint {
        const QPoint local = ToQtPoint(p, height(hwnd));
        if (hwnd == HWND_DESKTOP)
            return local;
        return IsFrame(hwnd) ? FrameRect(hwnd).topLeft() + local : WidgetOf(hwnd)->mapToGlobal(local);
    };
    auto fromGlobal = [&](HWND hwnd, QPoint g) -> POINTL {
        QPoint local = g;
        if (hwnd != HWND_DESKTOP)
            local = IsFrame(hwnd) ? g - FrameRect(hwnd).topLeft() : WidgetOf(hwnd)->mapFromGlobal(g);
        return FromQtPoint(local, height(hwnd));
    };
    // Must come before the loop, since the helpers use WidgetOf's result without a test. The
    // points are then converted in place.
    if ((hwndFrom != HWND_DESKTOP && !WidgetOf(hwndFrom)) || (hwndTo != HWND_DESKTOP && !WidgetOf(hwndTo)))
        return FALSE;
    for (LONG i = 0; i < count; ++i)
        pptl[i] = fromGlobal(hwndTo, toGlobal(hwndFrom, pptl[i]));
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL show)
{
    QWidget* widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    widget->setVisible(show);
    return TRUE;
}

BOOL WinIsWindowVisible(HWND hwnd)
{
    QWidget* widget = WidgetOf(hwnd);
    return widget && widget->isVisible();
}

BOOL WinEnableWindow(HWND hwnd, BOOL enable)
{
    if (!handoff::IsMainThread())
        return OnMainThread([&] { return WinEnableWindow(hwnd, enable); });
    QWidget* widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    widget->setEnabled(enable);
    return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd)
{
    if (!handoff::IsMainThread())
        return OnMainThread([&] { return WinIsWindowEnabled(hwnd); });
    QWidget* widget = WidgetOf(hwnd);
    return widget && widget->isEnabled() ? TRUE : FALSE;
}

BOOL WinEnableWindowUpdate(HWND hwnd, BOOL enable)
{
    if (!handoff::IsMainThread())
        return OnMainThread([&] { return WinEnableWindowUpdate(hwnd, enable); });
    QWidget* widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    widget->setUpdatesEnabled(enable);
    // Qt ignores update() while updates are off, so the whole widget is repainted once to catch
    // up.
    if (enable)
        widget->update();
    return TRUE;
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL*, BOOL)
{
    QWidget* widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    widget->update();
    return TRUE;
}

// The last-created child with the id: a frame's FID_MENU is the last menu loaded.
HWND WinWindowFromID(HWND hwndParent, ULONG id)
{
    if (!handoff::IsMainThread())
        return OnMainThread([&] { return WinWindowFromID(hwndParent, id); });
    QWidget* parent = WidgetOf(hwndParent);
    if (!parent)
        return NULLHANDLE;
    // Only direct children are searched. Qt moves a raised widget to the end of this list, so
    // raising a child also puts it first here.
    const QObjectList& children = parent->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto w = qobject_cast<QWidget*>(*it))
            if (HWND child = HwndOf(w); child && child->id == id)
                return child;
    return NULLHANDLE;
}

ULONG WinQueryWindowUShortId(HWND hwnd)
{
    return IsRealWindow(hwnd) ? hwnd->id : 0;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd)
{
    if (!IsRealWindow(hwnd))
        return NULLHANDLE;
    switch (cmd) {
    case QW_PARENT:
        return hwnd->parent;
    case QW_OWNER:
        return hwnd->owner;
    default:
        return NULLHANDLE;
    }
}

BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner)
{
    QWidget* widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    hwnd->owner = hwndNewOwner;
    // The window system keeps a transient window above its parent, and Qt
    // blocks it along with the parent while a window-modal window of the
    // parent is up.
    if (widget->isWindow()) {
        QWidget* owner = WidgetOf(hwndNewOwner);
        QWindow* parent = nullptr;
        // An owner inside this very window would make it its own transient parent. Without a live
        // owner parent stays null, which clears an earlier one.
        if (owner && owner->window() != widget) {
            // Asking for winId() makes Qt create the native window; before that windowHandle() may
            // be null.
            owner->window()->winId();
            parent = owner->window()->windowHandle();
        }
        widget->winId();
        widget->windowHandle()->setTransientParent(parent);
    }
    return TRUE;
}

BOOL WinSetFocus(HWND, HWND hwnd)
{
    QWidget* widget = WidgetOf(hwnd);
    if (!widget)
        return FALSE;
    widget->setFocus(Qt::OtherFocusReason);
    return TRUE;
}

HWND WinQueryFocus(HWND)
{
    // The focus may sit in an inner widget that has no handle, so the nearest ancestor with one is
    // the answer.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (HWND hwnd = HwndOf(w))
            return hwnd;
    return NULLHANDLE;
}

LONG WinQuerySysValue(HWND, LONG index)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect g = screen ? screen->geometry() : QRect();
    QRect free = screen ? screen->availableGeometry() : QRect();
    switch (index) {
    case SV_CXSCREEN:
        return g.width();
    case SV_CYSCREEN:
        return g.height();
    case SV_CXFULLSCREEN:
        return free.width();
    case SV_CYFULLSCREEN:
        return free.height();
    case SV_CYTITLEBAR:
        return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    default:
        return 0;
    }
}
