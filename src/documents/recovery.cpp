// Recovery at start-up: journals that an ended program left are offered one
// by one; the text of the one the user takes is rebuilt from its file (or
// from the copy the journal holds) and its changes, and stays unsaved.
#include "journal.h"

#include "documents.h"
#include "htmlconvert.h"
#include "knownfile.h"

#include "common/globals.h"

#include "pmjournal.h"
#include "pmmle.h"

#include <ctime>
#include <string>

namespace {

enum class Recovered { Yes, No };

std::string DocumentName(const JOURNALHEADER& header)
{
    return header.path.empty() ? "Untitled" : header.path;
}

std::string DateOf(LONGLONG ns)
{
    const std::time_t seconds = static_cast<std::time_t>(ns / 1000000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

ULONG AskToRecover(HWND hwndOwner, const JOURNALCONTENTS& c, const std::string& folder)
{
    const std::string text = "Unsaved changes to " + DocumentName(c.header) + " from " + DateOf(c.lastChangeNs) +
                             " were found. Recover them?\n\nNo keeps them in " + folder +
                             " for a later start; Discard deletes them.";
    return WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "Recovery", 0,
                         MB_YESNODISCARD | MB_ICONQUESTION | MB_MOVEABLE);
}

void ReplaceText(const std::string& bytes)
{
    const auto length = LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, nullptr, nullptr));
    WinSendMsg(hwndMLE, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(length));
    if (bytes.empty())
        return;
    WinSendMsg(hwndMLE, MLM_SETIMPORTEXPORT, const_cast<char*>(bytes.data()), MPFROMLONG(bytes.size()));
    IPT ipt = 0;
    WinSendMsg(hwndMLE, MLM_IMPORT, &ipt, MPFROMLONG(bytes.size()));
}

// The text the changes start from, kept in the journal: a new document's
// (empty), or a small file's as it was loaded, now that the file differs.
void StartFromBase(const JOURNALCONTENTS& c)
{
    ReplaceText(c.base);
    const bool hasFile = !c.header.path.empty();
    WinSetWindowText(hwndFrame, hasFile ? c.header.path.c_str() : "Untitled");
    fHasFile = hasFile ? 1 : 0;
    fHtmlConverted = hasFile && IsHtmlPath(c.header.path.c_str()) ? 1 : 0;
    // The file as the journal knew it: a save then asks before it replaces
    // what another program wrote since.
    if (hasFile)
        NoteDocumentFile(c.header.path.c_str(), c.header.identity);
    else
        ForgetDocumentFile();
    WinSendMsg(hwndMLE, MLM_SETCODEPAGE, MPFROMLONG(0), nullptr);
}

// A file beside path that does not exist yet.
std::string FreeNameBeside(const std::string& path)
{
    for (int n = 1;; ++n) {
        // GCC 12 at -O3 warns that "-" + std::to_string(n) may copy the
        // string onto itself: a false positive of its -Wrestrict on the
        // inlined insert at the front of the temporary (GCC bug 105651).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        const std::string name = path + ".recovered" + (n > 1 ? "-" + std::to_string(n) : "");
#pragma GCC diagnostic pop
        FILESTATUS3 status;
        if (DosQueryPathInfo(name.c_str(), FIL_STANDARD, &status, sizeof status) == ERROR_FILE_NOT_FOUND)
            return name;
        if (n > 99)
            return name;
    }
}

// What the changes inserted, in their order, for a file the changes can no
// longer be replayed on.
std::string InsertedText(const JOURNALCONTENTS& c)
{
    std::string text;
    for (const JOURNALRECORD& r : c.records)
        if (r.op != JournalOp::Delete)
            text += r.bytes;
    return text;
}

bool WriteNewFile(const std::string& path, const std::string& bytes, std::string* reason)
{
    HFILE hf = 0;
    APIRET rc = DosOpenReplacement(path.c_str(), &hf);
    if (rc == NO_ERROR) {
        ULONG written = 0;
        rc = DosWrite(hf, bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        if (rc == NO_ERROR && written != bytes.size())
            rc = ERROR_DISK_FULL;
        if (rc == NO_ERROR)
            rc = DosCommitReplacement(hf);
        else
            DosAbandonReplacement(hf);
    }
    if (rc != NO_ERROR && rc != ERROR_DIR_NOT_FLUSHED)
        *reason = DosErrorText(rc);
    return reason->empty();
}

// The file changed and the journal holds no copy of it: only what the
// changes inserted can be saved. The journal goes once that is saved.
void OfferInsertedText(HWND hwndOwner, HJOURNAL hj, const JOURNALCONTENTS& c)
{
    const std::string target = FreeNameBeside(c.header.path);
    const std::string question = c.header.path +
                                 " has changed since the unsaved changes were made, so they cannot be recovered "
                                 "on it. Save the text they inserted to " + target + "?";
    if (WinMessageBox(HWND_DESKTOP, hwndOwner, question.c_str(), "Recovery", 0,
                      MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE) != MBID_YES) {
        DosJournalClose(hj, FALSE);
        return;
    }
    std::string reason;
    if (!WriteNewFile(target, InsertedText(c), &reason)) {
        WinMessageBox(HWND_DESKTOP, hwndOwner, ("Cannot save " + target + ": " + reason).c_str(), "Recovery", 0,
                      MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
        DosJournalClose(hj, FALSE);
        return;
    }
    DosJournalClose(hj, TRUE);
    WinSetWindowText(hwndStatus, (" The inserted text was saved to " + target).c_str());
}

// The journal's last save put its text at path (or, for an in-place save,
// left it beside the file), and no change came after it.
bool SavedWhole(const JOURNALCONTENTS& c)
{
    if (!c.saving || c.save.records != c.records.size())
        return false;
    ULONGLONG hash = 0;
    LONGLONG length = 0;
    return DosHashFile(c.save.path.c_str(), &hash, &length) == NO_ERROR && hash == c.save.hash &&
           length == c.save.length;
}

// The changes after the journal's last save, for a file that holds what that save wrote.
JOURNALCONTENTS ChangesAfterSave(const JOURNALCONTENTS& c)
{
    JOURNALCONTENTS after;
    after.records.assign(c.records.begin() + static_cast<std::ptrdiff_t>(c.save.records), c.records.end());
    return after;
}

Recovered Recover(HWND hwndOwner, HJOURNAL hj, const JOURNALCONTENTS& c)
{
    const JOURNALCONTENTS* changes = &c;
    JOURNALCONTENTS afterSave;
    if (!c.header.path.empty()) {
        LoadFile(c.header.path.c_str());
        if (c.saving && c.save.path == c.header.path && LastLoadMatches(c.save.hash, c.save.length)) {
            // A save wrote the file (or the kept text just opened) before the program ended.
            afterSave = ChangesAfterSave(c);
            changes = &afterSave;
        } else if (!LastLoadMatches(c.header.hash, c.header.length)) {
            if (!c.hasBase) {
                OfferInsertedText(hwndOwner, hj, c);
                return Recovered::No;
            }
            StopJournal();
            StartFromBase(c);
        }
    } else {
        StopJournal();
        StartFromBase(c);
    }
    StopJournal(); // the replay is no change of the user's
    WinSendMsg(hwndMLE, MLM_RESETUNDO, nullptr, nullptr);
    const bool whole = LONGFROMMR(WinSendMsg(hwndMLE, MLM_REPLAYJOURNAL, MPFROMP(changes), nullptr));
    if (c.header.codePage)
        WinSendMsg(hwndMLE, MLM_SETCODEPAGE, MPFROMLONG(c.header.codePage), nullptr);
    AdoptJournal(hj);
    fModified = 1;
    WinSendMsg(hwndMLE, MLM_SETCHANGED, MPFROMLONG(TRUE), nullptr);
    WinSetWindowText(hwndStatus, whole ? " Unsaved changes recovered"
                                       : " Only part of the unsaved changes could be recovered");
    return Recovered::Yes;
}

} // namespace

void OfferRecovery(HWND hwndOwner)
{
    const std::string folder = DosRecoveryFolder();
    const std::vector<std::string> left = DosJournalsLeft(folder);
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
        HJOURNAL hj = nullptr;
        JOURNALCONTENTS contents;
        if (DosJournalTake(it->c_str(), &hj, &contents) != NO_ERROR)
            continue; // taken by another program meanwhile, or no journal at all
        if (SavedWhole(contents)) { // ended between a save and the journal's removal
            DosJournalClose(hj, TRUE);
            continue;
        }
        switch (AskToRecover(hwndOwner, contents, folder)) {
        case MBID_YES:
            if (Recover(hwndOwner, hj, contents) == Recovered::Yes)
                return;
            break;
        case MBID_DISCARD:
            DosJournalClose(hj, TRUE);
            break;
        default:
            DosJournalClose(hj, FALSE);
            break;
        }
    }
}
