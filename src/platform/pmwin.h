// Windows and messages: window classes and procedures, the message loop,
// window positions and texts, timers and message boxes.
#pragma once

#include "pmtypes.h"

// ---- Messages ---------------------------------------------------------------

inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_ENABLE = 0x0004;
inline constexpr ULONG WM_SHOW = 0x0005;
inline constexpr ULONG WM_MOVE = 0x0006;
inline constexpr ULONG WM_SIZE = 0x0007;           // mp1 old (cx, cy), mp2 new (cx, cy)
inline constexpr ULONG WM_ADJUSTWINDOWPOS = 0x0008; // mp1 PSWP proposed; the window corrects cx/cy
inline constexpr ULONG WM_COMMAND = 0x0020;         // mp1 low: command id; mp2 low: CMDSRC_*
inline constexpr ULONG WM_SYSCOMMAND = 0x0021;
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_TIMER = 0x0024;           // mp1 low: timer id
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_CONTROL = 0x0030;         // mp1 (id, notify code), mp2 control data
inline constexpr ULONG WM_INITDLG = 0x003B;
inline constexpr ULONG WM_SETICON = 0x0043;         // mp1 HPOINTER
inline constexpr ULONG WM_QUERYFRAMECTLCOUNT = 0x0059; // result low 16 bits: number of frame controls
inline constexpr ULONG WM_UPDATEFRAME = 0x0042;     // to a frame: lays its controls out again
inline constexpr ULONG WM_FORMATFRAME = 0x0045;     // mp1 PSWP array, mp2 PRECTL client; result: entries used
inline constexpr ULONG WM_CHAR = 0x007A;
// mp1 (x, y) in the window (lower-left origin), mp2 TRUE when asked for from
// the keyboard. Default processing passes it on to the owner.
inline constexpr ULONG WM_CONTEXTMENU = 0x0079;
// The first message number a program may give its own messages.
inline constexpr ULONG WM_USER = 0x1000;

inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;
inline constexpr USHORT CMDSRC_OTHER = 0;

// ---- Styles and flags ---------------------------------------------------------

inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_PARENTCLIP = 0x08000000;
inline constexpr ULONG WS_SAVEBITS = 0x04000000;
inline constexpr ULONG WS_SYNCPAINT = 0x02000000;
inline constexpr ULONG WS_MINIMIZED = 0x01000000;
inline constexpr ULONG WS_MAXIMIZED = 0x00800000;
inline constexpr ULONG WS_TABSTOP = 0x00020000;
inline constexpr ULONG WS_GROUP = 0x00010000;

inline constexpr ULONG CS_SIZEREDRAW = 0x00000004;

// Frame creation flags.
inline constexpr ULONG FCF_TITLEBAR = 0x00000001;
inline constexpr ULONG FCF_SYSMENU = 0x00000002;
inline constexpr ULONG FCF_MENU = 0x00000004;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020;
inline constexpr ULONG FCF_MINMAX = FCF_MINBUTTON | FCF_MAXBUTTON;
inline constexpr ULONG FCF_DLGBORDER = 0x00000200;
inline constexpr ULONG FCF_SHELLPOSITION = 0x00000400;
inline constexpr ULONG FCF_TASKLIST = 0x00000800;
inline constexpr ULONG FCF_NOBYTEALIGN = 0x00001000;
inline constexpr ULONG FCF_ICON = 0x00004000;
inline constexpr ULONG FCF_ACCELTABLE = 0x00008000;

// Frame styles (dialog frames).
inline constexpr ULONG FS_DLGBORDER = 0x00000004;
inline constexpr ULONG FS_NOBYTEALIGN = 0x00000020;

// Frame control ids.
inline constexpr ULONG FID_SYSMENU = 0x8002;
inline constexpr ULONG FID_TITLEBAR = 0x8003;
inline constexpr ULONG FID_MINMAX = 0x8004;
inline constexpr ULONG FID_MENU = 0x8005;
inline constexpr ULONG FID_CLIENT = 0x8008;

// Window-position flags.
inline constexpr ULONG SWP_SIZE = 0x0001;
inline constexpr ULONG SWP_MOVE = 0x0002;
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;
inline constexpr ULONG SWP_HIDE = 0x0010;
inline constexpr ULONG SWP_NOREDRAW = 0x0020;
inline constexpr ULONG SWP_NOADJUST = 0x0040;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;
inline constexpr ULONG SWP_DEACTIVATE = 0x0100;
inline constexpr ULONG SWP_MINIMIZE = 0x0400;
inline constexpr ULONG SWP_MAXIMIZE = 0x0800;
inline constexpr ULONG SWP_RESTORE = 0x1000;

// A window-position record. In frame layout the coordinates are relative to
// the frame (origin lower left); for WinQueryWindowPos relative to the parent.
struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
};
using PSWP = SWP*;

// Window words.
inline constexpr LONG QWL_USER = 0;

// System values.
inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;
inline constexpr LONG SV_CYTITLEBAR = 30;
// The part of the screen that windows may use (without the desktop's panels).
inline constexpr LONG SV_CXFULLSCREEN = 36;
inline constexpr LONG SV_CYFULLSCREEN = 37;

// Alarms.
inline constexpr ULONG WA_WARNING = 0;
inline constexpr ULONG WA_NOTE = 1;
inline constexpr ULONG WA_ERROR = 2;

// Message boxes.
inline constexpr ULONG MB_OK = 0x0000;
inline constexpr ULONG MB_OKCANCEL = 0x0001;
inline constexpr ULONG MB_RETRYCANCEL = 0x0002;
inline constexpr ULONG MB_ABORTRETRYIGNORE = 0x0003;
inline constexpr ULONG MB_YESNO = 0x0004;
inline constexpr ULONG MB_YESNOCANCEL = 0x0005;
inline constexpr ULONG MB_CANCEL = 0x0006;
inline constexpr ULONG MB_ENTER = 0x0007;
// Yes, No and Discard (MBID_DISCARD); closed any other way it answers No.
inline constexpr ULONG MB_YESNODISCARD = 0x0008;
inline constexpr ULONG MB_ICONQUESTION = 0x0010;
inline constexpr ULONG MB_ICONEXCLAMATION = 0x0020;
inline constexpr ULONG MB_INFORMATION = 0x0030;
inline constexpr ULONG MB_ICONHAND = 0x0040;
inline constexpr ULONG MB_ERROR = MB_ICONHAND;
// Which button Enter presses; the first unless one of these says otherwise.
inline constexpr ULONG MB_DEFBUTTON1 = 0x0000;
inline constexpr ULONG MB_DEFBUTTON2 = 0x0100;
inline constexpr ULONG MB_DEFBUTTON3 = 0x0200;
inline constexpr ULONG MB_MOVEABLE = 0x4000;

inline constexpr ULONG MBID_OK = 1;
inline constexpr ULONG MBID_CANCEL = 2;
inline constexpr ULONG MBID_ABORT = 3;
inline constexpr ULONG MBID_RETRY = 4;
inline constexpr ULONG MBID_IGNORE = 5;
inline constexpr ULONG MBID_YES = 6;
inline constexpr ULONG MBID_NO = 7;
inline constexpr ULONG MBID_DISCARD = 8;
inline constexpr ULONG MBID_ERROR = 0xFFFF;

// Built-in window classes.
inline constexpr PCSZ WC_FRAME = "#1";
inline constexpr PCSZ WC_BUTTON = "#3";
inline constexpr PCSZ WC_MENU = "#4";
inline constexpr PCSZ WC_STATIC = "#5";
inline constexpr PCSZ WC_ENTRYFIELD = "#6";
inline constexpr PCSZ WC_MLE = "#10";
inline constexpr PCSZ WC_CONTAINER = "#37";

// Static text styles.
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_BITMAP = 0x0004;
// A click on the text tells the owner: WM_CONTROL, mp1 (id, SN_CLICKED).
inline constexpr ULONG SS_NOTIFY = 0x0040;
inline constexpr USHORT SN_CLICKED = 1;
inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG DT_RIGHT = 0x0200;
inline constexpr ULONG DT_TOP = 0x0000;
inline constexpr ULONG DT_VCENTER = 0x0400;
inline constexpr ULONG DT_BOTTOM = 0x0800;
// A static text too long for one line goes on at word breaks onto the next
// (a word longer than the line breaks where it must).
inline constexpr ULONG DT_WORDBREAK = 0x4000;

// ---- The message queue ----------------------------------------------------------

struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
};

HAB WinInitialize(ULONG options);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG queueSize);
BOOL WinDestroyMsgQueue(HMQ hmq);

// Waits for the next posted message; FALSE once WM_QUIT arrives.
BOOL WinGetMsg(HAB hab, QMSG* pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast);
MRESULT WinDispatchMsg(HAB hab, QMSG* pqmsg);

// Sends a message and waits for its result. From a thread other than the
// main one, the procedure runs on the main thread while the sender waits;
// such sends are served one at a time, also while the main thread is in a
// modal loop, and return 0 at once once the main thread's queue is gone.
// The window calls that read or change a window (texts, WinWindowFromID,
// enabling, updating) may be made from other threads in the same way.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Queues a message for the main thread's loop; safe from any thread.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Windows ---------------------------------------------------------------------

BOOL WinRegisterClass(HAB hab, PCSZ className, PFNWP proc, ULONG classStyle, ULONG cbWindowData);
HWND WinCreateStdWindow(HWND hwndParent, ULONG frameStyle, ULONG* pflCreateFlags, PCSZ clientClass,
                        PCSZ title, ULONG clientStyle, HMODULE resources, ULONG id, HWND* phwndClient);
HWND WinCreateWindow(HWND hwndParent, PCSZ className, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID ctlData, PVOID presParams);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc);

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value);
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
// Window words wide enough for a pointer (a procedure, a record).
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID value);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);

BOOL WinSetWindowText(HWND hwnd, PCSZ text);
// Copies at most cchBufferMax - 1 bytes and a terminator; returns the bytes copied.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH buffer);
LONG WinQueryWindowTextLength(HWND hwnd);

// Positions are in the parent's coordinates with the origin at its lower left;
// for a frame, the parent is the desktop (the screen).
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinQueryWindowRect(HWND hwnd, RECTL* prcl);
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, POINTL* pptl, LONG count);
BOOL WinShowWindow(HWND hwnd, BOOL show);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinEnableWindow(HWND hwnd, BOOL enable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinEnableWindowUpdate(HWND hwnd, BOOL enable);
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL includeChildren);

HWND WinWindowFromID(HWND hwndParent, ULONG id);
ULONG WinQueryWindowUShortId(HWND hwnd);
inline constexpr LONG QW_PARENT = 5;
inline constexpr LONG QW_OWNER = 6;
HWND WinQueryWindow(HWND hwnd, LONG cmd);
// Gives hwnd a new owner. A top-level window owned by another top-level
// window stays above it and, like it, takes no input while a modal window
// of it is up; being owned makes nothing modal.
BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner);

BOOL WinSetFocus(HWND hwndDesktop, HWND hwnd);
HWND WinQueryFocus(HWND hwndDesktop);

LONG WinQuerySysValue(HWND hwndDesktop, LONG index);

// ---- Timers, alarms, message boxes, resources ---------------------------------------

ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG timeoutMs);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

BOOL WinAlarm(HWND hwndDesktop, ULONG style);
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ text, PCSZ title, ULONG idWindow, ULONG style);

// Menus: a menu template by id from the program's resources, made a frame
// control with id FID_MENU. NULLHANDLE when there is no such template.
HWND WinLoadMenu(HWND hwndFrame, HMODULE resources, ULONG idMenu);
HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE resources, ULONG idPointer);

// Looks at the queue without waiting, after handling pending window-system events.
inline constexpr ULONG PM_NOREMOVE = 0x0000;
inline constexpr ULONG PM_REMOVE = 0x0001;
BOOL WinPeekMsg(HAB hab, QMSG* pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast, ULONG fl);

// Long work on the main thread (the load of a large file) calls
// WinYieldDuringWork every few dozen milliseconds: windows are painted,
// exposed and resized meanwhile, while keys, mouse clicks, drops and closes
// are refused with an alarm, except Esc, which asks the work to stop. TRUE
// once Esc was pressed since the work began. WinEndWork ends the work and
// lets input through again.
BOOL WinYieldDuringWork(HAB hab);
void WinEndWork(HAB hab);
