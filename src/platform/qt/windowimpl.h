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
    void* controlData = nullptr; // owned by the control class
};

// A built-in control class: its default procedure and how its widget is made.
struct ControlClass {
    PFNWP defaultProc;
    QWidget* (*createWidget)(HWND hwnd, QWidget* parent, PVOID ctlData);
};
void RegisterControlClass(const std::string& name, ControlClass cls);

// The one place where handles and widgets meet.
QWidget* WidgetOf(HWND hwnd);
HWND HwndOf(const QWidget* widget);
bool IsRealWindow(HWND hwnd);

// Sends a message to the window's current procedure (main thread only).
MRESULT CallProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Lower-left <-> top-left: the one pair of conversions between the layer's
// coordinates (origin at the parent's lower left, y upward) and Qt's.
QRect ToQtRect(LONG x, LONG y, LONG cx, LONG cy, int parentHeight);
void FromQtRect(const QRect& r, int parentHeight, LONG* x, LONG* y, LONG* cx, LONG* cy);

// Height of a window's parent area, the screen's for a top-level window.
int ParentHeight(HWND hwnd);
