// Saving the text to a file, and Save As. A save replaces the file
// atomically: the old contents stay whole until the new bytes are on disk,
// and any failure is shown to the user, never passed as success.
#include "documents.h"

#include "common/globals.h"

#include "pmdos.h"
#include "pmfiledlg.h"
#include "pmmle.h"

#include <cstdio>
#include <string>

namespace {

constexpr ULONG kTransferSize = 0x8FFF; // the transfer buffer
constexpr ULONG kExportSize = 0x8F00;   // registered with the control, asked per export

// Names the path and the reason; the title and the status line are left as they were.
void ReportSaveFailure(PCSZ path, PCSZ reason)
{
    std::string text = std::string("Cannot save ") + path + ": " + reason;
    WinMessageBox(HWND_DESKTOP, hwndClient, text.c_str(), "Save", 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
}

std::string WindowText(HWND hwnd)
{
    std::string text(static_cast<size_t>(WinQueryWindowTextLength(hwnd)) + 1, '\0');
    text.resize(static_cast<size_t>(WinQueryWindowText(hwnd, static_cast<LONG>(text.size()), text.data())));
    return text;
}

// The export loop: every export is written whole, and the status line shows
// the text length after each. Returns the failure's reason, nullptr on success.
PCSZ ExportText(HFILE hf, PVOID buffer, IPT length)
{
    char szStatus[64];
    std::snprintf(szStatus, sizeof szStatus, " Bytes written: %-10d ", static_cast<int>(length));
    IPT iptExport = 0;
    ULONG exported;
    do {
        ULONG cbExport = kExportSize;
        exported = LONGFROMMR(WinSendMsg(hwndMLE, MLM_EXPORT, MPFROMP(&iptExport), MPFROMP(&cbExport)));
        if (exported > kExportSize)
            return "The editor gave out more text than asked for";
        ULONG written = 0;
        if (APIRET rc = DosWrite(hf, buffer, exported, &written))
            return DosErrorText(rc);
        if (written != exported)
            return "Not all bytes could be written (disk full?)";
        WinSetWindowText(hwndStatus, szStatus);
    } while (exported != 0);
    return nullptr;
}

} // namespace

bool SaveFile(PCSZ path)
{
    IPT length = static_cast<IPT>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, MPVOID, MPFROMLONG(static_cast<ULONG>(-1)))));
    if (length <= 0)
        return true; // an empty text writes nothing; the file keeps what it held

    HFILE hf = 0;
    if (APIRET rc = DosOpenReplacement(path, &hf)) {
        ReportSaveFailure(path, DosErrorText(rc));
        return false;
    }
    PVOID buffer = nullptr;
    if (APIRET rc = DosAllocMem(&buffer, kTransferSize, PAG_READ | PAG_WRITE | PAG_COMMIT)) {
        DosAbandonReplacement(hf);
        ReportSaveFailure(path, DosErrorText(rc));
        return false;
    }
    WinSendMsg(hwndMLE, MLM_SETIMPORTEXPORT, buffer, MPFROMLONG(kExportSize));

    std::string oldStatus = WindowText(hwndStatus);
    std::string reason;
    if (PCSZ failure = ExportText(hf, buffer, length)) {
        reason = failure;
        DosAbandonReplacement(hf);
    } else if (APIRET rc = DosCommitReplacement(hf)) {
        reason = DosErrorText(rc);
    }
    DosFreeMem(buffer);
    if (!reason.empty()) {
        WinSetWindowText(hwndStatus, oldStatus.c_str());
        ReportSaveFailure(path, reason.c_str());
        return false;
    }
    WinSetWindowText(hwndFrame, path);
    return true;
}

void SaveFileAs(HWND hwndOwner)
{
    FILEDLG fdg{};
    fdg.cbSize = sizeof fdg;
    fdg.fl = FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB;
    WinQueryWindowText(hwndFrame, sizeof fdg.szFullFile, fdg.szFullFile);
    WinFileDlg(HWND_DESKTOP, hwndOwner, &fdg);
    if (fdg.lReturn != DID_OK)
        return;

    FILESTATUS3 fsts;
    switch (DosQueryPathInfo(fdg.szFullFile, FIL_STANDARD, &fsts, sizeof fsts)) {
    case NO_ERROR:
        if (WinMessageBox(HWND_DESKTOP, hwndOwner, "FILE EXISTS! Overwrite ?", fdg.szFullFile, 0,
                          MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE) == MBID_YES)
            SaveFile(fdg.szFullFile);
        break;
    case ERROR_FILE_NOT_FOUND:
        SaveFile(fdg.szFullFile);
        break;
    default:
        WinMessageBox(HWND_DESKTOP, hwndOwner, "Invalid drive,path or file", "Save as", 0,
                      MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
        break;
    }
}
