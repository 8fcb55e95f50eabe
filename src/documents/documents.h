// Getting documents into the editor and back out.
#pragma once

#include "pmwin.h"

// Loads the file as the document. A path that cannot be read leaves text and
// title alone and says why in the status line; a read that stops part-way
// leaves a fragment under the title "Untitled", marked as changed, so that no
// Save can write it over either file. A load starts a fresh undo history.
// The bytes decide the encoding the text is read in; anything but UTF-8 is
// told in the status line. Returns false when the text was left alone.
bool LoadFile(PCSZ path);
// The same, read in the code page given (0: the bytes decide).
bool LoadFileAs(PCSZ path, ULONG codePage);
// A path of CCHMAXPATH bytes or more is refused, never cut: a cut path could
// name another file. Returns true when path fits; otherwise says so in the
// status line (" Cannot open PATH: REASON") and returns false.
bool PathFitsToOpen(PCSZ path);
// The reason given for a path that is too long.
inline constexpr PCSZ kPathTooLong = "Path longer than 259 bytes";

// Writes the whole text to path. Returns false when the save failed or was
// declined (the user has been told or asked): path is the document's file and
// another program changed it since it was loaded or saved, or changes it
// while the text is written (replaced only when the user says so), or a symbolic link took its place (never written
// through). An empty text empties the file, by the same safe path. A file the
// user may not write offers Save As in its failure message; true when the
// text was saved under the name chosen there.
bool SaveFile(PCSZ path);
// Save As: the user names the file. Returns true when the text was saved;
// false when the dialog was cancelled, the name refused or the save failed.
bool SaveFileAs(HWND hwndOwner);
// The Save command: to the document's file, through Save As when it has
// none, and after asking when the text was converted from an HTML page.
// Returns false when nothing was saved.
bool SaveDocument(HWND hwndOwner);
// The Open dialog: loads the chosen file. Returns false when the dialog was
// cancelled or the chosen file left the text alone.
bool OpenFileDlg(HWND hwndOwner);
MRESULT MleWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
