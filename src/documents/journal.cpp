// The document's journal through its life: armed by a load, a save or New
// (nothing is written until the first change), removed when the text it
// records is saved, replaced or left on a clean exit.
#include "journal.h"

#include "knownfile.h"

#include "common/globals.h"

#include "pmjournal.h"
#include "pmmle.h"

#include <string>

namespace {

HJOURNAL current = nullptr; // the document's journal
HHASH hashing = nullptr;    // of the load or save under way
LONGLONG hashedLength = 0;

struct LoadedText {
    ULONGLONG hash = 0;
    LONGLONG length = -1;
};
LoadedText lastLoad;
LoadedText lastSave; // the bytes the save under way wrote

void StartHash()
{
    DosHashEnd(hashing); // one a failed save left
    hashing = DosHashStart();
    hashedLength = 0;
}

ULONGLONG EndHash()
{
    const ULONGLONG hash = DosHashEnd(hashing);
    hashing = nullptr;
    return hash;
}

void Record(HJOURNAL hj)
{
    WinSendMsg(hwndMLE, MLM_SETJOURNAL, hj, nullptr);
}

void Arm(const char* path, const FILEIDENTITY* identity, ULONGLONG hash, LONGLONG length)
{
    StopJournal();
    JOURNALHEADER header;
    header.path = path ? path : "";
    header.codePage = LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYCODEPAGE, nullptr, nullptr));
    if (identity)
        header.identity = *identity;
    header.hash = hash;
    header.length = length;
    current = DosJournalOpen(DosRecoveryFolder(), header);
    Record(current);
}

} // namespace

void StopJournal()
{
    Record(nullptr);
    if (current)
        DosJournalClose(current, TRUE);
    current = nullptr;
}

void AdoptJournal(HJOURNAL hj)
{
    StopJournal();
    current = hj;
    Record(current);
}

bool LastLoadMatches(ULONGLONG hash, LONGLONG length)
{
    return lastLoad.length == length && lastLoad.hash == hash;
}

void JournalLoadStarting()
{
    if (current)
        DosJournalFlush(current);
    Record(nullptr); // emptying the editor and reading the file are no changes of the user
    StartHash();
    lastLoad = {};
}

void JournalLoadedBytes(const void* bytes, ULONG n)
{
    DosHashAdd(hashing, bytes, n);
    hashedLength += n;
}

void JournalLoadEnded(PCSZ path, const FILEIDENTITY* identity, bool whole, bool changed)
{
    const ULONGLONG hash = EndHash();
    if (!changed) {
        Record(current); // the text is as it was: its journal goes on
        return;
    }
    if (!whole) {
        StopJournal(); // a fragment has no file to replay its changes on
        return;
    }
    lastLoad = {hash, hashedLength};
    Arm(path, identity, hash, hashedLength);
}

void JournalSaveStarting()
{
    if (current)
        DosJournalFlush(current);
    StartHash();
}

void JournalSavedBytes(const void* bytes, ULONG n)
{
    JournalLoadedBytes(bytes, n);
}

void JournalSaveWritten(PCSZ path)
{
    lastSave = {EndHash(), hashedLength};
    // Before the file is put in place: a program ended between that and the
    // journal's removal leaves a journal that says its changes were saved.
    if (current)
        DosJournalSaving(current, path, lastSave.hash, lastSave.length);
}

void JournalSaved(PCSZ path)
{
    FILEIDENTITY identity{};
    const bool known = NotedIdentity(path, &identity);
    Arm(path, known ? &identity : nullptr, lastSave.hash, lastSave.length);
}

void JournalNewDocument()
{
    Arm(nullptr, nullptr, 0, 0);
}

void JournalEndOfSession()
{
    StopJournal();
}

void ReportJournalTrouble()
{
    std::string reason;
    if (!current || !DosJournalFailed(current, &reason))
        return;
    WinSetWindowText(hwndStatus, ("Unsaved changes are not being kept for recovery: " + reason).c_str());
}
