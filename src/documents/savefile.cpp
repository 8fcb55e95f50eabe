// Saving the text to a file, Save As, and the Save command. A save replaces
// the file safely: the old contents stay whole until the new bytes are on
// disk, a file changed or replaced by others since it was loaded is not
// overwritten unasked, and any failure is shown to the user, never passed as
// success.
#include "busyyield.h"
#include "documents.h"
#include "folders.h"
#include "interruptedsave.h"
#include "journal.h"
#include "knownfile.h"

#include "common/globals.h"

#include "pmdos.h"
#include "pmfiledlg.h"
#include "pmmle.h"

#include <cstdio>
#include <string>

namespace {

constexpr ULONG kTransferSize = 0x8FFF; // the transfer buffer
constexpr ULONG kExportSize = 0x8F00;   // registered with the control, asked per export
// A text at least this long is saved with the window kept painted and the
// bytes written so far in the status line.
constexpr IPT kLargeSave = 50'000'000;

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

std::string WrittenStatus(IPT length)
{
    char szStatus[64];
    std::snprintf(szStatus, sizeof szStatus, " Bytes written: %-10d ", static_cast<int>(length));
    return szStatus;
}

// The export loop: every export is written whole, and the status line shows
// the text length after each; while a large text is written, it counts the
// bytes written so far, and the window stays painted with typing refused.
// Returns the failure's reason, nullptr on success.
PCSZ ExportText(HFILE hf, PVOID buffer, IPT length)
{
    const std::string status = WrittenStatus(length);
    const bool large = length >= kLargeSave;
    BusyYield yield(large);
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
        JournalSavedBytes(buffer, exported);
        if (large && exported != 0) {
            WinSetWindowText(hwndStatus, WrittenStatus(iptExport).c_str());
            yield.StopAsked(); // a save runs to its end: Esc does not stop it
        } else {
            WinSetWindowText(hwndStatus, status.c_str());
        }
    } while (exported != 0);
    return nullptr;
}

// A file the user may not write: the failure offers to save the text under
// another name. True when it was saved there.
bool OfferSaveAs(PCSZ path, PCSZ reason)
{
    const std::string text = std::string("Cannot save ") + path + ": " + reason + ". Save it under another name?";
    if (WinMessageBox(HWND_DESKTOP, hwndClient, text.c_str(), "Save", 0, MB_YESNO | MB_ICONEXCLAMATION | MB_MOVEABLE) !=
        MBID_YES)
        return false;
    return SaveFileAs(hwndClient);
}

// Saving a converted page to its own file loses the page's mark-up: asked
// before anything is written. True to go on.
bool ConfirmReplacingPage(HWND hwndOwner, const std::string& path)
{
    const std::string text =
        path + " was converted from HTML when it was opened. Saving replaces the page with this plain text.";
    return WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "Save", 0, MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE) ==
           MBID_YES;
}

bool ConfirmReplacingChanges(const std::string& path)
{
    const std::string text =
        path + " has been changed by another program since it was opened. Save and replace those changes?";
    // Yes loses the other program's text: Enter must not do that by default.
    return WinMessageBox(HWND_DESKTOP, hwndClient, text.c_str(), "Save", 0,
                         MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION | MB_MOVEABLE) == MBID_YES;
}

void ReportNotTheSameFile(const std::string& path)
{
    const std::string text = path + " is no longer the file that was opened";
    WinMessageBox(HWND_DESKTOP, hwndClient, text.c_str(), "Save", 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
}

// Before anything is written to the document's own file, and again right
// before it is replaced: a file that another program changed since it was
// loaded or saved is replaced only when the user says so, and a symbolic
// link that took the file's place is never written through. A file that is
// gone loses nothing. *accepted becomes what the user accepted. True to go on.
bool AcceptDiskState(PCSZ path, FILEIDENTITY* accepted)
{
    for (;;) {
        FILEIDENTITY now;
        switch (ChangeSince(*accepted, path, &now)) {
        case DiskChange::None:
        case DiskChange::Vanished:
            *accepted = now;
            return true;
        case DiskChange::NotTheSameFile:
            ReportNotTheSameFile(path);
            return false;
        case DiskChange::Changed:
            if (!ConfirmReplacingChanges(path))
                return false;
            *accepted = now; // asked again only if it changed once more while the question was up
            break;
        }
    }
}

// The commit looks at the file once more right before it replaces it: a
// change made while the text was written is asked about as one made before.
// *refused: the user (or the link rule) said no, and has been told; the
// temporary file is gone.
APIRET CommitAccepted(HFILE hf, PCSZ path, FILEIDENTITY* accepted, REPLACEMENTINFO* info, bool* refused)
{
    constexpr int kMaxTries = 8; // a file rewritten without pause is not waited for
    for (int tries = 1;; ++tries) {
        DosExpectReplacedFile(hf, accepted);
        const APIRET rc = DosCommitReplacement(hf, info);
        if (rc != ERROR_FILE_CHANGED)
            return rc;
        if (tries == kMaxTries || !accepted || !AcceptDiskState(path, accepted)) {
            *refused = tries < kMaxTries;
            DosAbandonReplacement(hf);
            return rc;
        }
    }
}

} // namespace

bool SaveFile(PCSZ path)
{
    IPT length = static_cast<IPT>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, MPVOID, MPFROMLONG(static_cast<ULONG>(-1)))));
    FILEIDENTITY accepted;
    const bool known = fHasFile && NotedIdentity(path, &accepted);
    if (known && !AcceptDiskState(path, &accepted))
        return false;
    const std::string keptToOpen = AskAboutInterruptedSaves(path);

    JournalSaveStarting();
    HFILE hf = 0;
    if (APIRET rc = DosOpenReplacement(path, &hf)) {
        if (rc == ERROR_ACCESS_DENIED)
            return OfferSaveAs(path, DosErrorText(rc));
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
    std::string afterRename; // the file is in place, but not all is well
    bool swapped = false;    // the file was swapped for another while it was written
    bool refused = false;    // changed meanwhile, and the user kept the other program's file
    REPLACEMENTINFO info;
    PCSZ failure = ExportText(hf, buffer, length);
    if (!failure)
        JournalSaveWritten(path);
    if (failure) {
        reason = failure;
        DosAbandonReplacement(hf);
    } else if (APIRET rc = CommitAccepted(hf, path, known ? &accepted : nullptr, &info, &refused);
               rc == ERROR_DIR_NOT_FLUSHED) {
        afterRename = DosErrorText(rc); // the new file is in place: the save happened
    } else if (rc == ERROR_NOT_SAME_FILE) {
        swapped = true;
    } else if (rc != NO_ERROR && !refused) {
        reason = DosErrorText(rc);
        if (!info.keptFile.empty()) { // the file is damaged, but the text is whole there
            reason += ". The text is in " + info.keptFile + ".";
            HoldKeptText(path, info.keptFile);
        }
    }
    DosFreeMem(buffer);
    FILEIDENTITY noted;
    if (info.fWritten && (reason.empty() || NotedIdentity(path, &noted)))
        NoteDocumentFile(path, info.written); // what this save left is no other program's change
    if (swapped || refused || !reason.empty()) {
        WinSetWindowText(hwndStatus, oldStatus.c_str());
        if (swapped)
            ReportNotTheSameFile(path);
        else if (!refused)
            ReportSaveFailure(path, reason.c_str());
        return false;
    }
    if (!afterRename.empty())
        WinSetWindowText(hwndStatus, (WrittenStatus(length) + "The folder could not be flushed: " + afterRename).c_str());
    WinSetWindowText(hwndFrame, path);
    // The file now holds this text: it is the document's file, and plain text.
    fHasFile = 1;
    RememberFolderOf(path);
    fHtmlConverted = 0;
    RemoveHeldKeptTexts(path);
    if (!keptToOpen.empty())
        OpenKeptText(path, keptToOpen);
    JournalSaved(path);
    return true;
}

bool SaveFileAs(HWND hwndOwner)
{
    FILEDLG fdg{};
    fdg.cbSize = sizeof fdg;
    fdg.fl = FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB;
    // The suggestion is the document's path, or for a new document its name
    // in the folder last used; the whole of it or nothing, never a cut path.
    const std::string title = WindowText(hwndFrame);
    SuggestPath(&fdg, fHasFile ? title : DialogStartFolder() + title);
    WinFileDlg(HWND_DESKTOP, hwndOwner, &fdg);
    if (fdg.lReturn != DID_OK) {
        if (fdg.lSRC == FDS_ERR_PATH_TOO_LONG)
            WinMessageBox(HWND_DESKTOP, hwndOwner, (std::string("Cannot save the chosen file: ") + kPathTooLong).c_str(),
                          "Save as", 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
        return false;
    }
    RememberFolderOf(fdg.szFullFile);

    FILESTATUS3 fsts;
    switch (DosQueryPathInfo(fdg.szFullFile, FIL_STANDARD, &fsts, sizeof fsts)) {
    case NO_ERROR:
        if (WinMessageBox(HWND_DESKTOP, hwndOwner, "FILE EXISTS! Overwrite ?", fdg.szFullFile, 0,
                          MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE) != MBID_YES)
            return false;
        return SaveFile(fdg.szFullFile);
    case ERROR_FILE_NOT_FOUND:
        return SaveFile(fdg.szFullFile);
    default:
        WinMessageBox(HWND_DESKTOP, hwndOwner, "Invalid drive,path or file", "Save as", 0,
                      MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
        return false;
    }
}

bool SaveDocument(HWND hwndOwner)
{
    // A new document's title is no file's name: writing to it would replace
    // whatever "Untitled" the current folder holds.
    if (!fHasFile)
        return SaveFileAs(hwndOwner);
    // The whole title: a path cut to fit a buffer could name another file.
    const std::string path = WindowText(hwndFrame);
    if (fHtmlConverted && !ConfirmReplacingPage(hwndOwner, path))
        return false;
    return SaveFile(path.c_str());
}
