// The document's file as it was on disk when it was loaded or last saved, so
// that a save can tell whether another program changed or replaced it since.
#pragma once

#include "pmdos.h"

// Notes path as the document's file, as identity describes it.
void NoteDocumentFile(PCSZ path, const FILEIDENTITY& identity);
// The document holds no known file's text (a fragment of one, or nothing).
void ForgetDocumentFile();
// True, with what was noted, when path is the noted file.
bool NotedIdentity(PCSZ path, FILEIDENTITY* identity);

// How the file at a path stands against what was noted of it.
enum class DiskChange {
    None,            // the same file, untouched
    Vanished,        // nothing is there: saving loses nothing
    Changed,         // rewritten or replaced by another file: its text would be lost
    NotTheSameFile,  // now a symbolic link where there was none, or one to another file, or cannot be looked at
};
// Compares the file at path as it is now (given in *now) with noted.
DiskChange ChangeSince(const FILEIDENTITY& noted, PCSZ path, FILEIDENTITY* now);
