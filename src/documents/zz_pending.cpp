// Stand-ins for the document functions that are not written yet.
#include "documents.h"

__attribute__((weak)) bool SaveFile(PCSZ) { return true; }
__attribute__((weak)) void SaveFileAs(HWND) {}
__attribute__((weak)) void OpenFileDlg(HWND) {}
__attribute__((weak)) MRESULT MleWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto previous = reinterpret_cast<PFNWP>(WinQueryWindowPtr(hwnd, QWL_USER));
    return previous ? previous(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}
