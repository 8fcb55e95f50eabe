// Unsaved changes kept for recovery: the document's journal through loads,
// saves, New and Exit, and the question at start-up about journals that an
// ended program left.
#pragma once

#include "pmdos.h"
#include "pmjournal.h"
#include "pmwin.h"

// A load: the bytes are hashed as they go into the editor; when it ends, a
// whole file gets a fresh journal (the old one goes), and a load that found
// nothing to read leaves the old journal recording. Before the first byte:
void JournalLoadStarting();
void JournalLoadedBytes(const void* bytes, ULONG n);
// identity: of the file as it was before it was read; nullptr when it
// could not be looked at. whole: the file is all in; changed: the editor's
// text was replaced (whole or a fragment).
void JournalLoadEnded(PCSZ path, const FILEIDENTITY* identity, bool whole, bool changed);
// A save: what is recorded goes to disk first; the bytes written are hashed;
// once they are all written and before the file is put in place, the journal
// notes the save (JournalSaveWritten); after a successful save (JournalSaved)
// a fresh journal starts from the saved file.
void JournalSaveStarting();
void JournalSavedBytes(const void* bytes, ULONG n);
void JournalSaveWritten(PCSZ path);
void JournalSaved(PCSZ path);
// New: the old journal goes; the empty document gets one.
void JournalNewDocument();
// A clean exit, after the save-changes question: nothing is left to recover.
void JournalEndOfSession();
// Says once in the status line that the journal cannot be written.
void ReportJournalTrouble();
// At start-up: offers each journal that no running program holds, newest
// first, until one is recovered. Questions are owned by hwndOwner.
void OfferRecovery(HWND hwndOwner);

// ---- For recovery.
// True when the last load read a text this long with this hash.
bool LastLoadMatches(ULONGLONG hash, LONGLONG length);
// The document's journal stops recording and is removed: before its text
// is rebuilt from a journal of an earlier run.
void StopJournal();
// hj, taken over from an earlier run, records the document's changes from now on.
void AdoptJournal(HJOURNAL hj);
