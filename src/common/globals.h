// Process-wide state shared by the subsystems: window handles and flags.
#pragma once

#include "pmfont.h"
#include "pmwin.h"

#include <atomic>

extern HAB hab;
extern HWND hwndFrame;   // the frame window, id 10; its title is the document's path
extern HWND hwndClient;  // class "CLIENT", procedure MainWndProc
extern HWND hwndStatus;  // the status line, frame control id 20
extern HWND hwndMLE;     // the edit control, id 500, holds the document
extern HWND hwndMenu;    // text menu bar, menu ID_MENUBAR
extern HWND hwndToolbar; // toolbar, menu ID_TOOLBAR
extern HWND hwndOverwrite; // "OVR" at the status line's end while typing overwrites
extern HWND hwndEncoding;  // the document's encoding at the status line's right end; a click offers the others

// Flags that worker threads read or write are atomic.
extern std::atomic<ULONG> fModified;         // text changed since the last load
extern ULONG fWordWrap;                      // word wrap state of the edit control
extern ULONG fOverwrite;                     // typing overwrites (the edit control's Insert key)
extern std::atomic<ULONG> fSearchDlgOpen;    // the file search dialog is up
extern std::atomic<ULONG> fSearchThreadRunning;
extern std::atomic<ULONG> fCleanThreadRunning;
// The HTML clean-up thread is working on the text: set when its thread is
// started, cleared when it ends or could not start. fCleanThreadRunning
// stays set for a thread that could not start and then only blocks the
// clean-up command; what must keep its hands off the text reads this one.
extern std::atomic<ULONG> fCleaningText;
// The file search dialog a running search reports to; set before the
// search thread starts, cleared by it at its end.
extern std::atomic<HWND> hwndThreadTarget;
// The cursor offset the status line shows; -1 when the line says something
// else, so the next tick of the main window's timer rewrites it (main thread only).
extern LONG lLastCursor;

// What the document is, kept by loading, saving and New (main thread only).
// fHasFile: the frame title names the document's file; a new document, or a
// load that left only part of a file, has none, and Save asks for a name.
// fHtmlConverted: the text was converted from an HTML page when its file was
// loaded, so saving to that file would lose the page's mark-up.
extern ULONG fHasFile;
extern ULONG fHtmlConverted;

// The font dialog's record: read from the profile at start-up, filled by the
// font selection and stored under "font" when a font is accepted.
extern FONTDLG fontDlg;

inline constexpr ULONG ID_FRAME = 10;
inline constexpr ULONG ID_STATUS = 20;
inline constexpr ULONG ID_OVERWRITE = 21;
inline constexpr ULONG ID_ENCODING = 22;
inline constexpr ULONG ID_MLE = 500;
inline constexpr ULONG CCHMAXPATH = 260; // a path with its terminator
inline constexpr ULONG ID_MENUBAR = 10;  // menu template of the text menu bar
inline constexpr ULONG ID_TOOLBAR = 30;  // menu template of the toolbar
inline constexpr ULONG ID_CONTEXTMENU = 40; // menu template of the edit control's context menu

// Pull-downs of the menu bar; they open a menu and are no commands.
inline constexpr USHORT IDM_FILEMENU = 100;
inline constexpr USHORT IDM_EDITMENU = 200;
inline constexpr USHORT IDM_ABOUTMENU = 900;

// Command ids of the menus and the toolbar.
inline constexpr USHORT IDM_NEW = 101;
inline constexpr USHORT IDM_EXIT = 102;
inline constexpr USHORT IDM_OPEN = 103;
inline constexpr USHORT IDM_SAVE = 105;
inline constexpr USHORT IDM_SAVEAS = 106;
inline constexpr USHORT IDM_UNDO = 201;
inline constexpr USHORT IDM_REDO = 202; // the context menu's only
inline constexpr USHORT IDM_CUT = 203;
inline constexpr USHORT IDM_COPY = 204;
inline constexpr USHORT IDM_PASTE = 205;
inline constexpr USHORT IDM_CLEAR = 206;
inline constexpr USHORT IDM_SELECTALL = 210; // the context menu's only
inline constexpr USHORT IDM_FIND = 207;
inline constexpr USHORT IDM_FINDAGAIN = 208;
inline constexpr USHORT IDM_REPLACE = 209;
inline constexpr USHORT IDM_FONT = 300;
inline constexpr USHORT IDM_ABOUT = 901;
inline constexpr USHORT IDM_HTMLCLEAN = 903;
inline constexpr USHORT IDM_WORDWRAP = 904;
inline constexpr USHORT IDM_FILESEARCH = 1000;
// The encodings' menu: the submenu's own id, and one command per encoding,
// IDM_ENCODING_FIRST + its index in the list of code pages.
inline constexpr USHORT IDM_ENCODINGMENU = 1099;
inline constexpr USHORT IDM_ENCODING_FIRST = 1100;
