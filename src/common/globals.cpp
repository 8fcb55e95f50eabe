// Process-wide state shared by the subsystems.
#include "common/globals.h"

// Holds the single definition of each handle and flag that globals.h declares; their initialisers
// are constants, so they are null or zero before any other file's start-up code runs.
HAB hab = 0;
HWND hwndFrame = NULLHANDLE;
HWND hwndClient = NULLHANDLE;
HWND hwndStatus = NULLHANDLE;
HWND hwndEncoding = NULLHANDLE;
HWND hwndMLE = NULLHANDLE;
HWND hwndMenu = NULLHANDLE;
HWND hwndToolbar = NULLHANDLE;
HWND hwndOverwrite = NULLHANDLE;

std::atomic<ULONG> fModified{0};
ULONG fWordWrap = 0;
LONG lLastCursor = 0;
ULONG fOverwrite = 0;
std::atomic<ULONG> fSearchDlgOpen{0};
std::atomic<ULONG> fSearchThreadRunning{0};
std::atomic<ULONG> fCleanThreadRunning{0};
std::atomic<ULONG> fCleaningText{0};
std::atomic<HWND> hwndThreadTarget{NULLHANDLE};

ULONG fHasFile = 0;
ULONG fHtmlConverted = 0;

FONTDLG fontDlg{};
