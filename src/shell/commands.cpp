// The command table of the menus and the toolbar.
#include "mainwnd.h"

#include "documents/documents.h"
#include "editing/editing.h"
#include "common/globals.h"
#include "common/msgbox.h"
#include "filesearch/filesearch.h"
#include "shell.h"

#include "pmdlg.h"
#include "pmmle.h"

namespace {

// A new document has no file, and nothing before it can be undone.
void NewDocument()
{
    WinSetWindowText(hwndMLE, "");
    WinSendMsg(hwndMLE, MLM_RESETUNDO, nullptr, nullptr);
    WinSetWindowText(hwndFrame, "Untitled");
    fHasFile = 0;
    fHtmlConverted = 0;
}

// Empties the editor before the dialog: a cancelled Open leaves it empty.
void OpenDocument(HWND hwnd)
{
    WinSetWindowText(hwndMLE, "");
    OpenFileDlg(hwnd);
}

// A found file replaces the text, which the HTML clean-up may be changing.
void LoadFoundFile(PCSZ path)
{
    if (fCleanThreadRunning) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
        return;
    }
    LoadFile(path);
}

// The desktop owns the dialog, so the main window stays usable while it is up.
void OpenFileSearch()
{
    static FILESEARCHPARAMS params{LoadFoundFile};
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, FileSearchDlgProc, 0, IDD_FILESEARCH, &params);
}

void ToggleWordWrap()
{
    fWordWrap = fWordWrap ? 0 : 1;
    WinSendMsg(hwndMLE, MLM_SETWRAP, MPFROMLONG(fWordWrap), nullptr);
}

// While the HTML clean-up runs, commands that would put other text in its
// place do nothing (the status line says why).
bool RefusedWhileCleaning(USHORT id)
{
    if (!fCleanThreadRunning || (id != IDM_NEW && id != IDM_OPEN && id != IDM_REPLACE))
        return false;
    WinAlarm(HWND_DESKTOP, WA_WARNING);
    return true;
}

} // namespace

MRESULT RunCommand(HWND hwnd, USHORT id, MPARAM mp1, MPARAM mp2)
{
    if (RefusedWhileCleaning(id))
        return nullptr;
    switch (id) {
    case IDM_NEW:
        if (!AskSaveChanges(hwndClient))
            return nullptr;
        NewDocument();
        break;
    case IDM_EXIT:
        if (fSearchThreadRunning)
            break;
        if (!AskSaveChanges(hwndClient))
            return nullptr;
        WinSendMsg(hwndClient, WM_CLOSE, nullptr, nullptr);
        break;
    case IDM_OPEN:
        if (!AskSaveChanges(hwndClient))
            return nullptr;
        OpenDocument(hwnd);
        break;
    case IDM_SAVE:
        if (!SaveDocument(hwndClient))
            return SaveFailedResult();
        break;
    case IDM_SAVEAS:
        SaveFileAs(hwndClient);
        break;
    case IDM_UNDO:
        WinSendMsg(hwndMLE, MLM_UNDO, nullptr, nullptr);
        break;
    case IDM_CUT:
        WinSendMsg(hwndMLE, MLM_CUT, nullptr, nullptr);
        break;
    case IDM_COPY:
        WinSendMsg(hwndMLE, MLM_COPY, nullptr, nullptr);
        break;
    case IDM_PASTE:
        WinSendMsg(hwndMLE, MLM_PASTE, nullptr, nullptr);
        break;
    case IDM_CLEAR:
        WinSendMsg(hwndMLE, MLM_CLEAR, nullptr, nullptr);
        break;
    case IDM_FIND:
        FindCommand();
        break;
    case IDM_FINDAGAIN:
        FindAgainCommand();
        break;
    case IDM_REPLACE:
        ReplaceCommand();
        break;
    case IDM_FONT:
        SelectFont(hwndMLE);
        break;
    case IDM_HTMLCLEAN:
        HtmlCleanCommand();
        break;
    case IDM_ABOUT:
        WinSetWindowText(hwndStatus, "Quorvane 1.1");
        break;
    case IDM_WORDWRAP:
        ToggleWordWrap();
        break;
    case IDM_FILESEARCH:
        // One file search dialog at a time.
        if (!fSearchDlgOpen)
            OpenFileSearch();
        break;
    }
    return WinDefWindowProc(hwnd, WM_COMMAND, mp1, mp2);
}
