// The Open dialog, and the edit control's subclass that loads a file dropped
// onto the text.
#include "documents.h"

#include "shell/globals.h"

#include "pmdrag.h"
#include "pmfiledlg.h"

namespace {

// One item may be dropped; more are never taken.
MRESULT DragOver(PDRAGINFO pdinfo)
{
    if (!DrgAccessDraginfo(pdinfo))
        return MRFROM2SHORT(DOR_NEVERDROP, DO_UNKNOWN);
    USHORT indicator = pdinfo->cditem <= 1 ? DOR_DROP : DOR_NEVERDROP;
    return MRFROM2SHORT(indicator, DO_UNKNOWN);
}

// The first item's container and source names joined as they are: the
// container ends in "/". False when the joined path does not fit.
bool DropPath(PDRAGINFO pdinfo, CHAR (&szPath)[CCHMAXPATH])
{
    PDRAGITEM pditem = DrgQueryDragitemPtr(pdinfo, 0);
    if (!pditem)
        return false;
    // A cut path could name another file: refuse instead.
    if (DrgQueryStrNameLen(pditem->hstrContainerName) + DrgQueryStrNameLen(pditem->hstrSourceName) >= CCHMAXPATH)
        return false;
    ULONG cb = DrgQueryStrName(pditem->hstrContainerName, CCHMAXPATH, szPath);
    DrgQueryStrName(pditem->hstrSourceName, CCHMAXPATH - cb, szPath + cb);
    return true;
}

// The save-changes question of a drop, owned by the edit control. False when
// the drop must be abandoned: Cancel, or Yes and the save failed.
bool AskSaveBeforeDrop(HWND hwnd)
{
    if (!fModified)
        return true;
    switch (WinMessageBox(HWND_DESKTOP, hwnd, "Save File ?", "File was changed", 0,
                          MB_YESNOCANCEL | MB_ICONQUESTION | MB_MOVEABLE)) {
    case MBID_YES: {
        CHAR szTitle[CCHMAXPATH];
        WinQueryWindowText(hwndFrame, sizeof szTitle, szTitle);
        return SaveFile(szTitle);
    }
    case MBID_CANCEL:
        return false;
    default:
        return true;
    }
}

} // namespace

void OpenFileDlg(HWND hwndOwner)
{
    FILEDLG fdg{};
    fdg.cbSize = sizeof fdg;
    fdg.fl = FDS_OPEN_DIALOG;
    WinFileDlg(HWND_DESKTOP, hwndOwner, &fdg);
    if (fdg.lReturn == DID_OK)
        LoadFile(fdg.szFullFile);
}

MRESULT MleWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto pfnOld = reinterpret_cast<PFNWP>(WinQueryWindowPtr(hwnd, QWL_USER));
    switch (msg) {
    case DM_DRAGOVER:
        return DragOver(static_cast<PDRAGINFO>(mp1));
    case DM_DROP: {
        auto pdinfo = static_cast<PDRAGINFO>(mp1);
        DrgAccessDraginfo(pdinfo);
        CHAR szDropPath[CCHMAXPATH];
        if (!DropPath(pdinfo, szDropPath) || !AskSaveBeforeDrop(hwnd))
            return 0;
        LoadFile(szDropPath);
        break;
    }
    }
    return pfnOld ? pfnOld(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}
