// The edit control's subclass that loads a file dropped onto the text.
#include "documents.h"

#include "common/globals.h"
#include "common/msgbox.h"

#include "pmdrag.h"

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

} // namespace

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
        if (!DropPath(pdinfo, szDropPath) || !AskSaveChanges(hwnd))
            return 0;
        LoadFile(szDropPath);
        break;
    }
    }
    return pfnOld ? pfnOld(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}
