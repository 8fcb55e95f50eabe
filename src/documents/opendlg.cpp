// The Open dialog.
#include "documents.h"
#include "folders.h"

#include "common/globals.h"

#include "pmfiledlg.h"

#include <string>

bool OpenFileDlg(HWND hwndOwner)
{
    FILEDLG fdg{};
    fdg.cbSize = sizeof fdg;
    fdg.fl = FDS_OPEN_DIALOG;
    SuggestPath(&fdg, DialogStartFolder()); // a folder alone: where the dialog starts
    WinFileDlg(HWND_DESKTOP, hwndOwner, &fdg);
    if (fdg.lReturn == DID_OK) {
        RememberFolderOf(fdg.szFullFile);
        return LoadFile(fdg.szFullFile);
    }
    if (fdg.lSRC == FDS_ERR_PATH_TOO_LONG) // a file was chosen: say why it was not opened
        WinSetWindowText(hwndStatus, (std::string(" Cannot open the chosen file: ") + kPathTooLong).c_str());
    return false;
}
