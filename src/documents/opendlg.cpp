// The Open dialog.
#include "documents.h"

#include "pmfiledlg.h"

void OpenFileDlg(HWND hwndOwner)
{
    FILEDLG fdg{};
    fdg.cbSize = sizeof fdg;
    fdg.fl = FDS_OPEN_DIALOG;
    WinFileDlg(HWND_DESKTOP, hwndOwner, &fdg);
    if (fdg.lReturn == DID_OK)
        LoadFile(fdg.szFullFile);
}
