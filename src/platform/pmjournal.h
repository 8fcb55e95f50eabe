// Journals of unsaved changes: every change of a document's text, kept in a
// file of the recovery folder so that a later start can replay what a crash
// lost. The edit control records into a journal it is given (MLM_SETJOURNAL);
// a writer thread puts the records on disk about once a second.
#pragma once

#include "pmdos.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Journal;
using HJOURNAL = Journal*;

// What the document started from: its file as it was loaded or last saved
// (none for a new document), the code page its bytes were read in, and a
// hash and the length of its text then.
struct JOURNALHEADER {
    std::string path; // empty: a new document, which started empty
    ULONG codePage = 0;
    FILEIDENTITY identity{};
    ULONGLONG hash = 0;
    LONGLONG length = 0;
};

// A text up to this size is copied whole into its journal with the first
// change, so that the changes can be replayed even when its file has changed.
inline constexpr LONGLONG JOURNAL_BASE_LIMIT = 64LL << 20;

// A hash of a text taken piece by piece, as it is read or written.
struct TextHash;
using HHASH = TextHash*;
HHASH DosHashStart();
void DosHashAdd(HHASH hh, const void* bytes, std::size_t n);
// The hash of everything added; hh is freed.
ULONGLONG DosHashEnd(HHASH hh);

// $XDG_STATE_HOME/quorvane/recovery (~/.local/state/quorvane/recovery when
// the variable is unset or not absolute).
std::string DosRecoveryFolder();

// A journal for a document in folder; nothing is written until the first
// change is recorded: then the folder (0700) and the file (0600) are made.
HJOURNAL DosJournalOpen(const std::string& folder, const JOURNALHEADER& header);
// Writes what is recorded so far and flushes it to disk, now.
APIRET DosJournalFlush(HJOURNAL hj);
// Ends the journal: with fRemove its file is deleted, otherwise written out
// and kept for a later start. hj is freed.
void DosJournalClose(HJOURNAL hj, BOOL fRemove);
// The journal could not be written (its records are then dropped, and its
// file removed): true once, with the reason.
BOOL DosJournalFailed(HJOURNAL hj, std::string* reason);
// The journal's file (empty until its first change).
std::string DosJournalPath(HJOURNAL hj);
// The text is shown and saved in another code page from now on (its bytes
// stay): a journal that has started notes it, one that has not starts with it.
void DosJournalCodePage(HJOURNAL hj, ULONG codePage);
// A save has written the text as it is now, hashing to hash and length bytes
// long, and is about to put it in place at path. Noted on disk at once (when
// the journal has started), so that a journal left by a program ended right
// after the save can be told from unsaved changes.
APIRET DosJournalSaving(HJOURNAL hj, const std::string& path, ULONGLONG hash, LONGLONG length);

// ---- Reading a journal left behind.

enum class JournalOp : std::uint8_t { Insert = 'I', Delete = 'D', Spans = 'S' };
// One change. Insert: bytes at pos. Delete: length bytes at pos. Spans: each
// span of length bytes at positions (in the text before the change, ascending)
// gives way to bytes (shared) or, with perSpan, to its own newLength bytes of them.
struct JOURNALRECORD {
    JournalOp op;
    IPT pos = 0;
    IPT length = 0;
    std::string bytes;
    std::vector<IPT> positions;
    IPT newLength = 0;
    bool perSpan = false;
};
// The last save a journal noted: the file it was putting in place, and how
// many of the journal's records the text it wrote holds.
struct JOURNALSAVE {
    std::string path;
    ULONGLONG hash = 0;
    LONGLONG length = 0;
    std::size_t records = 0;
};
struct JOURNALCONTENTS {
    JOURNALHEADER header; // codePage: the last one chosen
    bool saving = false; // save holds the last save noted
    JOURNALSAVE save;
    bool hasBase = false; // base holds the text the changes start from
    std::string base;
    std::vector<JOURNALRECORD> records;
    LONGLONG lastChangeNs = 0; // when the journal was last written
};

// The journals in folder that no running program holds, oldest first.
std::vector<std::string> DosJournalsLeft(const std::string& folder);
// Takes a journal left behind: locks it so that no other program takes it
// and reads it; a torn or damaged tail is cut off at the last whole record.
// ERROR_SHARING_VIOLATION when another program holds it; ERROR_INVALID_DATA
// when not even its header can be read.
inline constexpr APIRET ERROR_INVALID_DATA = 13;
APIRET DosJournalTake(PCSZ path, HJOURNAL* phj, JOURNALCONTENTS* contents);
// Hashes a file's bytes as DosHashStart..End would; ERROR_* when it cannot be read.
APIRET DosHashFile(PCSZ path, ULONGLONG* hash, LONGLONG* length);
// Applies records to text (for a text held as a string: a base, or tests).
void DosJournalApply(const JOURNALRECORD& record, std::string* text);
