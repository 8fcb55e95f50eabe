// The edit control's subclass that loads a file dropped onto the text.
#include "documents.h"

#include "common/globals.h"
#include "common/msgbox.h"

#include "pmdrag.h"

#include <string>

namespace {

// One item may be dropped; more are never taken.
MRESULT DragOver(PDRAGINFO pdinfo)
{
    // The HTML clean-up is changing the text: nothing may replace it.
    if (fCleaningText || !DrgAccessDraginfo(pdinfo))
        return MRFROM2SHORT(DOR_NEVERDROP, DO_UNKNOWN);
    USHORT indicator = pdinfo->cditem <= 1 ? DOR_DROP : DOR_NEVERDROP;
    return MRFROM2SHORT(indicator, DO_UNKNOWN);
}

// The first item's container and source names joined as they are: the
// container ends in "/". Whole, however long: the load refuses a long one.
std::string DropPath(PDRAGINFO pdinfo)
{
    PDRAGITEM pditem = DrgQueryDragitemPtr(pdinfo, 0);
    if (!pditem)
        return {};
    std::string path;
    for (HSTR hstr : {pditem->hstrContainerName, pditem->hstrSourceName}) {
        std::string name(DrgQueryStrNameLen(hstr) + 1, '\0');
        name.resize(DrgQueryStrName(hstr, static_cast<ULONG>(name.size()), name.data()));
        path += name;
    }
    return path;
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
        // A path that cannot be loaded is refused before the question.
        const std::string path = DropPath(pdinfo);
        if (fCleaningText || path.empty() || !PathFitsToOpen(path.c_str()) || !AskSaveChanges(hwnd))
            return 0;
        LoadFile(path.c_str());
        break;
    }
    }
    return pfnOld ? pfnOld(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}
