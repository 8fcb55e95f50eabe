// The file search dialog: four terms, And or Or, Search and New, the list
// of found files and the status text. A search runs on a thread of its own
// and reports back through the dialog's own messages.
#include "filesearch/filesearch.h"

#include "common/globals.h"
#include "common/msgbox.h"
#include "filesearch/searchdlg.h"

#include "pmdos.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

constexpr ULONG kThreadStack = 32768;
constexpr char kHelv8[] = "8.Helv";
constexpr char kCnrTitle[] = "Found Files";
constexpr char kNameTitle[] = "File";
constexpr char kPathTitle[] = "directory/file";
constexpr ULONG kCnrAttributes =
    CV_DETAIL | CV_MINI | CA_CONTAINERTITLE | CA_TITLESEPARATOR | CA_TITLECENTER | CA_DETAILSVIEWTITLES;

HWND hwndSearchDlg = NULLHANDLE; // the open dialog

HWND Results(HWND hwnd)
{
    return WinWindowFromID(hwnd, IDC_FS_RESULTS);
}

void SetUpColumns(HWND hwndCnr)
{
    auto first = static_cast<PFIELDINFO>(WinSendMsg(hwndCnr, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(2), nullptr));
    if (!first)
        return; // no columns; found files are still listed
    PFIELDINFO second = first->pNextFieldInfo;
    first->flData = CFA_STRING | CFA_LEFT | CFA_SEPARATOR | CFA_HORZSEPARATOR;
    first->flTitle = CFA_CENTER | CFA_FITITLEREADONLY;
    first->pTitleData = const_cast<char*>(kNameTitle);
    first->offStruct = offsetof(FOUNDREC, pszName);
    second->flData = CFA_STRING | CFA_LEFT | CFA_HORZSEPARATOR;
    second->flTitle = CFA_CENTER | CFA_FITITLEREADONLY;
    second->pTitleData = const_cast<char*>(kPathTitle);
    second->offStruct = offsetof(FOUNDREC, pszPath);
    FIELDINFOINSERT insert{sizeof(FIELDINFOINSERT), CMA_FIRST_FIELD, TRUE, 2};
    WinSendMsg(hwndCnr, CM_INSERTDETAILFIELDINFO, first, &insert);
}

void RedrawRecords(HWND hwndCnr)
{
    WinSendMsg(hwndCnr, CM_INVALIDATERECORD, nullptr, MPFROM2SHORT(0, CMA_NOREPOSITION));
}

const FILESEARCHPARAMS* Params(HWND hwnd)
{
    return static_cast<const FILESEARCHPARAMS*>(WinQueryWindowPtr(hwnd, QWL_USER));
}

// The size the dialog had when it was last closed or the program ended,
// kept on the screen: a taller dialog moves down rather than out at the top.
void RestoreSize(HWND hwnd)
{
    const FILESEARCHPARAMS* params = Params(hwnd);
    LONG cx = 0, cy = 0;
    if (!params || !params->pfnQuerySize || !params->pfnQuerySize(&cx, &cy))
        return;
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    const LONG y = std::max<LONG>(0, std::min(swp.y, WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN) - cy));
    WinSetWindowPos(hwnd, NULLHANDLE, swp.x, y, cx, cy, SWP_SIZE | SWP_MOVE);
}

void StoreSize(HWND hwnd)
{
    const FILESEARCHPARAMS* params = Params(hwnd);
    SWP swp;
    if (params && params->pfnStoreSize && WinQueryWindowPos(hwnd, &swp))
        params->pfnStoreSize(swp.cx, swp.cy);
}

// The controls keep their places counted from the lower left; the list of
// found files takes what the dialog gained in width and height, the entry
// fields and the status text what it gained in width.
void FollowSize(HWND hwnd, MPARAM oldSize, MPARAM newSize)
{
    if (SHORT1FROMMP(oldSize) == 0 && SHORT2FROMMP(oldSize) == 0)
        return; // the first size: the template's, which placed the controls
    const LONG dx = LONG(SHORT1FROMMP(newSize)) - LONG(SHORT1FROMMP(oldSize));
    const LONG dy = LONG(SHORT2FROMMP(newSize)) - LONG(SHORT2FROMMP(oldSize));
    auto follow = [&](ULONG id, bool wider, bool taller) {
        const HWND control = WinWindowFromID(hwnd, id);
        SWP swp;
        if (!WinQueryWindowPos(control, &swp))
            return;
        // Measured from the dialog's new lower edge: its old place is dy lower.
        WinSetWindowPos(control, NULLHANDLE, swp.x, swp.y - dy, swp.cx + (wider ? dx : 0), swp.cy + (taller ? dy : 0),
                        SWP_MOVE | SWP_SIZE);
    };
    follow(IDC_FS_RESULTS, true, true);
    for (int k = 0; k < kFsTermFields; ++k)
        follow(IDC_FS_TERM1 + k, true, false);
    follow(IDC_FS_STATUS, true, false);
    for (ULONG id : {IDC_FS_SEARCH, IDC_FS_NEW, IDC_FS_AND})
        follow(id, false, false);
}

// The terms are searched as UTF-8 bytes, the encoding of this system's files.
constexpr ULONG kCodePageUtf8 = 1208;

void InitDialog(HWND hwnd, PVOID createParams)
{
    fSearchDlgOpen = 1;
    hwndSearchDlg = hwnd;
    for (int k = 0; k < kFsTermFields; ++k)
        WinSendDlgItemMsg(hwnd, IDC_FS_TERM1 + k, EM_SETCODEPAGE, MPFROMLONG(kCodePageUtf8), nullptr);
    WinSetWindowPtr(hwnd, QWL_USER, createParams);
    if (const FILESEARCHPARAMS* params = Params(hwnd); params && params->hwndMain)
        WinSetOwner(hwnd, params->hwndMain);
    const HWND hwndCnr = Results(hwnd);
    WinSetPresParam(hwndCnr, PP_FONTNAMESIZE, sizeof kHelv8, const_cast<char*>(kHelv8));
    SetUpColumns(hwndCnr);
    CNRINFO info{};
    info.cb = sizeof info;
    info.pszCnrTitle = const_cast<char*>(kCnrTitle);
    info.flWindowAttr = kCnrAttributes;
    WinSendMsg(hwndCnr, CM_SETCNRINFO, &info, MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR));
    RedrawRecords(hwndCnr);
    RestoreSize(hwnd);
}

// The flag is set before the thread exists, so a second press that comes
// before the thread runs is refused too.
void StartSearch(HWND hwnd)
{
    if (fSearchThreadRunning) {
        MsgBox("File Search Thread still running!");
        return;
    }
    WinSendMsg(Results(hwnd), CM_REMOVERECORD, nullptr, MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE));
    WinSetDlgItemText(hwnd, IDC_FS_STATUS, ""); // what the last search ended with
    hwndThreadTarget = hwnd;
    fSearchThreadRunning = 1;
    TID tid;
    if (DosCreateThread(&tid, FileSearchThread, nullptr, CREATE_READY, kThreadStack) != NO_ERROR) {
        // No thread: nothing runs, so nothing may keep the dialog from closing.
        hwndThreadTarget = NULLHANDLE;
        fSearchThreadRunning = 0;
    }
}

void ClearTerms(HWND hwnd)
{
    for (int k = 0; k < kFsTermFields; ++k)
        WinSetDlgItemText(hwnd, IDC_FS_TERM1 + k, "");
}

void OnCommand(HWND hwnd, USHORT id)
{
    switch (id) {
    case IDC_FS_SEARCH:
        StartSearch(hwnd);
        break;
    case IDC_FS_NEW:
        ClearTerms(hwnd);
        break;
    default:
        break; // Esc (DID_CANCEL) included: it never closes the dialog
    }
}

// Enter or a double click on a found file loads it (the loader asks about
// unsaved changes); a running search goes on. The dialog keeps the focus,
// also when the question, owned by the main window, handed it there.
void OpenSelected(HWND hwnd)
{
    auto rec = static_cast<FOUNDREC*>(
        WinSendMsg(Results(hwnd), CM_QUERYRECORDEMPHASIS, CMA_FIRST_RECORD, MPFROMLONG(CRA_SELECTED)));
    const FILESEARCHPARAMS* params = Params(hwnd);
    if (!rec || !params || !params->pfnLoadFile)
        return;
    const std::string path = rec->pszFoundPath; // the record may go while the file loads
    params->pfnLoadFile(path.c_str());
    ActivateFileSearchDlg();
}

// A running search holds the dialog open.
void OnClose(HWND hwnd)
{
    if (fSearchThreadRunning)
        return;
    StoreSize(hwnd);
    WinDismissDlg(hwnd, 1);
    fSearchDlgOpen = 0;
}

void QuerySearch(HWND hwnd, FSQUERY* query)
{
    for (int k = 0; k < kFsTermFields; ++k)
        WinQueryDlgItemText(hwnd, IDC_FS_TERM1 + k, sizeof query->szTerm[k], query->szTerm[k]);
    query->fAnd = LONGFROMMR(WinSendDlgItemMsg(hwnd, IDC_FS_AND, BM_QUERYCHECK, nullptr, nullptr)) ? 1 : 0;
}

// Appends a record for the file and redraws the list, so files show in the
// order they were found.
void AddFoundFile(HWND hwnd, PCSZ foundPath, PCSZ upperPath)
{
    const HWND hwndCnr = Results(hwnd);
    const PCSZ slash = std::strrchr(upperPath, '/');
    const PCSZ name = slash ? slash + 1 : upperPath;
    const std::size_t nameSize = std::strlen(name) + 1;
    const std::size_t pathSize = std::strlen(upperPath) + 1;
    const std::size_t foundSize = std::strlen(foundPath) + 1;
    const ULONG cbFields = ULONG(sizeof(FOUNDREC) - sizeof(MINIRECORDCORE) + nameSize + pathSize + foundSize);
    auto rec = static_cast<FOUNDREC*>(WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(cbFields), MPFROMLONG(1)));
    if (!rec)
        return; // not listed; the search goes on
    char* text = reinterpret_cast<char*>(rec + 1);
    rec->pszName = static_cast<PSZ>(std::memcpy(text, name, nameSize));
    rec->pszPath = static_cast<PSZ>(std::memcpy(text + nameSize, upperPath, pathSize));
    rec->pszFoundPath = static_cast<PSZ>(std::memcpy(text + nameSize + pathSize, foundPath, foundSize));
    RECORDINSERT insert{sizeof(RECORDINSERT), CMA_END_RECORD, nullptr, FALSE, CMA_TOP, 1};
    WinSendMsg(hwndCnr, CM_INSERTRECORD, rec, &insert);
    RedrawRecords(hwndCnr);
}

} // namespace

void ActivateFileSearchDlg()
{
    if (!hwndSearchDlg)
        return;
    SWP swp;
    WinQueryWindowPos(hwndSearchDlg, &swp);
    const ULONG restore = (swp.fl & SWP_MINIMIZE) ? SWP_RESTORE : 0;
    WinSetWindowPos(hwndSearchDlg, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE | restore);
}

void StoreFileSearchDlgSize()
{
    if (hwndSearchDlg)
        StoreSize(hwndSearchDlg);
}

MRESULT FileSearchDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        InitDialog(hwnd, mp2);
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        OnCommand(hwnd, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == IDC_FS_RESULTS && SHORT2FROMMP(mp1) == CN_ENTER)
            OpenSelected(hwnd);
        return nullptr;
    case WM_CLOSE:
        OnClose(hwnd);
        return nullptr;
    case WM_SIZE:
        FollowSize(hwnd, mp1, mp2);
        break;
    case WM_DESTROY:
        hwndSearchDlg = NULLHANDLE;
        break;
    case WM_FS_QUERYSEARCH:
        QuerySearch(hwnd, static_cast<FSQUERY*>(mp1));
        return nullptr;
    case WM_FS_STATUS:
        WinSetDlgItemText(hwnd, IDC_FS_STATUS, static_cast<PCSZ>(mp1));
        return nullptr;
    case WM_FS_FOUND:
        AddFoundFile(hwnd, static_cast<PCSZ>(mp1), static_cast<PCSZ>(mp2));
        return nullptr;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
