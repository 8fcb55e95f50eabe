// What the file search dialog and its worker share: control ids, the
// messages the worker sends the dialog, and the result record.
#pragma once

#include "pmdlg.h"

inline constexpr ULONG IDC_FS_AND = 1002;     // check box "And"
inline constexpr ULONG IDC_FS_SEARCH = 1004;  // push button "~Search"
inline constexpr ULONG IDC_FS_NEW = 1005;     // push button "~New"
inline constexpr ULONG IDC_FS_RESULTS = 1006; // container of found files
inline constexpr ULONG IDC_FS_STATUS = 1007;  // static text: the file being read
inline constexpr ULONG IDC_FS_TERM1 = 1010;   // entry fields 1010 to 1013
inline constexpr int kFsTermFields = 4;

// The worker touches the dialog only through these, sent to the dialog, so
// every window operation runs on the main thread.
//
// WM_FS_QUERYSEARCH: mp1 FSQUERY* to fill with the fields' texts and the
// check box's state.
inline constexpr ULONG WM_FS_QUERYSEARCH = WM_USER + 1;
// WM_FS_STATUS: mp1 the status text.
inline constexpr ULONG WM_FS_STATUS = WM_USER + 2;
// WM_FS_FOUND: mp1 the found file's path as found, mp2 its upper-cased form.
inline constexpr ULONG WM_FS_FOUND = WM_USER + 3;

struct FSQUERY {
    CHAR szTerm[kFsTermFields][200]; // each field's text, cut to 199 bytes
    ULONG fAnd;                      // "And" checked
};

// One found file. The three texts lie in the same allocation, right behind
// the record, so a path of any length fits. The columns show pszName and
// pszPath; opening the file uses pszFoundPath, since file names on this
// system tell upper from lower case.
struct FOUNDREC {
    MINIRECORDCORE recordCore;
    PSZ pszName;      // the upper-cased path after its last '/'
    PSZ pszPath;      // the upper-cased full path
    PSZ pszFoundPath; // the full path as found
};
