// The window record behind a handle, and how built-in control classes plug
// into the layer. Only the platform's Qt side includes this.
#pragma once

#include "../pmwin.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QTimer;

// Internal messages every window procedure may see and pass on.
inline constexpr ULONG WM_SETWINDOWPARAMS = 0x000B; // mp1 WNDPARAMS*
inline constexpr ULONG WM_QUERYWINDOWPARAMS = 0x000C; // mp1 WNDPARAMS*

inline constexpr ULONG WPM_TEXT = 0x0001;
inline constexpr ULONG WPM_CCHTEXT = 0x0008;
struct WNDPARAMS {
    ULONG fsStatus;  // WPM_* fields wanted or given
    ULONG cchText;   // set: text length; query: buffer size in, bytes copied out
    PSZ pszText;
};

// A control's instance data: what its procedure works on, kept in the
// window record beside the widget (see ControlClass).
struct ControlData {
    virtual ~ControlData() = default;
};

struct WindowImpl {
    QPointer<QWidget> widget;
    PFNWP proc = nullptr;
    std::string className;
    ULONG id = 0;
    ULONG style = 0;
    HWND parent = NULLHANDLE; // HWND_DESKTOP for a top-level window
    HWND owner = NULLHANDLE;
    std::string text; // the window text, as bytes
    std::array<void*, 8> words{};
    std::map<ULONG, QTimer*> timers;
    // The control's instance data; released after the widget, which may
    // refer to it for its whole life.
    std::unique_ptr<ControlData> data;
};

// A built-in control class is three parts:
//  - its instance data, a ControlData in the window record: the state its
//    requests work on;
//  - createWidget, which makes the instance data (MakeControlData) and then
//    the widget, which shows that state and turns Qt's events into calls on it;
//  - defaultProc, the window procedure: a switch over the class's messages
//    whose short cases work on ControlDataOf(hwnd) and, for what is a matter
//    of showing, on the widget.
struct ControlClass {
    PFNWP defaultProc;
    QWidget* (*createWidget)(HWND hwnd, QWidget* parent, PVOID ctlData);
};
void RegisterControlClass(const std::string& name, ControlClass cls);

// Gives a window its instance data; for a class's createWidget.
template <class T, class... Args>
T& MakeControlData(HWND hwnd, Args&&... args)
{
    auto data = std::make_unique<T>(std::forward<Args>(args)...);
    T& made = *data;
    hwnd->data = std::move(data);
    return made;
}

// The one place where handles and widgets meet.
QWidget* WidgetOf(HWND hwnd);
HWND HwndOf(const QWidget* widget);
bool IsRealWindow(HWND hwnd);

// A window's instance data of type T; nullptr for a window without it.
template <class T>
T* ControlDataOf(HWND hwnd)
{
    return IsRealWindow(hwnd) ? dynamic_cast<T*>(hwnd->data.get()) : nullptr;
}

// Sends a message to the window's current procedure (main thread only).
MRESULT CallProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// WinGetMsg for a loop that ends on a condition: Done as soon as done()
// holds, checked before each message is taken and after each wait; else
// the next posted message (Message, or Quit for WM_QUIT). A loop must not wait for a message to learn that it is
// done: a nested event loop (a message box opened by a procedure that
// another thread's send runs while this one waits) delivers posted messages
// itself, and with them whatever would have woken this one.
enum class MsgWait { Message, Quit, Done };
MsgWait GetMsgUnless(QMSG* pqmsg, bool (*done)(void* context), void* context);

// Lower-left <-> top-left: the one place where y turns over between the
// layer's coordinates (origin at the lower left of an area parentHeight
// pixels high, y upward) and Qt's, for rectangles and for points.
QRect ToQtRect(LONG x, LONG y, LONG cx, LONG cy, int parentHeight);
void FromQtRect(const QRect& r, int parentHeight, LONG* x, LONG* y, LONG* cx, LONG* cy);
QPoint ToQtPoint(POINTL p, int parentHeight);
POINTL FromQtPoint(QPoint p, int parentHeight);

// Height of a window's parent area, the screen's for a top-level window.
int ParentHeight(HWND hwnd);
