// Dialogs: dialog templates and the modal loop, the controls that dialogs are
// built from (entry field, push button, check box, container), presentation
// parameters, and (through pmfiledlg.h) the standard file dialog.
#pragma once

#include "pmfiledlg.h" // FILEDLG, FDS_*, WinFileDlg, DID_OK, DID_CANCEL
#include "pmwin.h"

#include <cstdint>

// ---- Dialog results and the modal loop -----------------------------------------

inline constexpr ULONG DID_ERROR = 0xFFFF;

// One control of a dialog template. Position and size are in dialog units
// (a horizontal unit is a quarter of the system font's average character
// width, a vertical unit an eighth of its height), origin at the dialog's
// lower-left corner. id -1 (0xFFFF) marks a control the program never addresses.
struct DLGITEMDEF {
    PCSZ className;   // WC_STATIC, WC_ENTRYFIELD, WC_BUTTON, WC_CONTAINER
    PCSZ text;        // initial text ("" for none)
    ULONG style;      // WS_* and the class's own styles
    USHORT id;
    SHORT x, y, cx, cy;
    PCSZ fontNameSize; // presentation parameter PP_FONTNAMESIZE, or nullptr
};

// A dialog template: the frame, then its controls in tab order.
struct DLGTEMPLATEDEF {
    ULONG id;
    PCSZ title;
    ULONG frameFlags;  // FCF_*
    ULONG frameStyle;  // WS_* | FS_*
    SHORT x, y, cx, cy; // dialog units; the frame's position is relative to the desktop
    const DLGITEMDEF* items;
    ULONG itemCount;
};

// WM_INITDLG (pmwin.h) reaches the dialog procedure once the dialog and its
// controls exist and before it shows: mp1 NULLHANDLE, mp2 the creation
// parameter. A result of TRUE means the procedure set the focus itself;
// otherwise the first control with WS_TABSTOP gets it.

// Builds the dialog from template idDlg of the program's resources, hidden
// unless the template says WS_VISIBLE, and sends WM_INITDLG. NULLHANDLE when
// there is no such template.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP dlgProc, HMODULE resources, ULONG idDlg, PVOID createParams);
// Shows the dialog and runs a modal loop until WinDismissDlg; returns the
// value given to WinDismissDlg. While it runs, windows other than the
// dialog's owner chain keep working when the owner is the desktop.
ULONG WinProcessDlg(HWND hwndDlg);
// WinLoadDlg, WinProcessDlg, then destroys the dialog; returns the dismiss
// value, or DID_ERROR when the template does not exist.
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP dlgProc, HMODULE resources, ULONG idDlg, PVOID createParams);
// Ends the dialog's modal loop with result; hides the dialog.
BOOL WinDismissDlg(HWND hwndDlg, ULONG result);
// Default processing of dialog procedures: WM_COMMAND from a push button, and
// Esc (which arrives as WM_COMMAND DID_CANCEL), dismiss the dialog with the
// command id; WM_CLOSE dismisses with DID_CANCEL; the rest goes to the frame.
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

// Copies at most cchBufferMax - 1 bytes of the control's text and a terminator;
// returns the bytes copied (0 when there is no such control).
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ buffer);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ text);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Presentation parameters ----------------------------------------------------

// "8.Helv": point size, a dot, face name; the value includes its terminator.
inline constexpr ULONG PP_FONTNAMESIZE = 1;
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);

// ---- Push buttons and check boxes (WC_BUTTON) -------------------------------------

inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_CHECKBOX = 0x0001;
inline constexpr ULONG BS_AUTOCHECKBOX = 0x0002;
inline constexpr ULONG BS_DEFAULT = 0x0400;

// mp1 0: a push button posts WM_COMMAND (its id, CMDSRC_PUSHBUTTON) to its owner;
// a check box toggles as if clicked.
inline constexpr ULONG BM_CLICK = 0x0120;
// Result: 1 checked, 0 not checked.
inline constexpr ULONG BM_QUERYCHECK = 0x0124;
// mp1 1 or 0. Result: the previous check state.
inline constexpr ULONG BM_SETCHECK = 0x0125;

// Notification (WM_CONTROL high half) from a check box to its owner when clicked.
inline constexpr USHORT BN_CLICKED = 1;

// ---- Entry fields (WC_ENTRYFIELD) -------------------------------------------------

inline constexpr ULONG ES_LEFT = 0x0000;
inline constexpr ULONG ES_AUTOSCROLL = 0x0004;
inline constexpr ULONG ES_MARGIN = 0x0008;
inline constexpr ULONG ES_READONLY = 0x0040;

// mp1 the most bytes the field takes (default 32). Result TRUE.
inline constexpr ULONG EM_SETTEXTLIMIT = 0x0143;
// mp1 MPFROM2SHORT(first, last): selects bytes first .. last - 1.
inline constexpr ULONG EM_SETSEL = 0x0142;
// Result: MRFROM2SHORT(first, last) of the selection.
inline constexpr ULONG EM_QUERYSEL = 0x0141;
// mp1 the code page of the field's text: 850 (the default) or 1208 (UTF-8).
// A UTF-8 field keeps to its limit in bytes and never cuts a character.
inline constexpr ULONG EM_SETCODEPAGE = 0x0160;

// Notifications (WM_CONTROL high half) from an entry field to its owner.
inline constexpr USHORT EN_SETFOCUS = 0x0001;
inline constexpr USHORT EN_KILLFOCUS = 0x0002;
inline constexpr USHORT EN_CHANGE = 0x0004;

// ---- Containers (WC_CONTAINER) ------------------------------------------------------
//
// A details view: columns described by FIELDINFO records, rows by records
// that the container allocates. Every record starts with a MINIRECORDCORE
// header (with or without CCS_MINIRECORDCORE); the caller's own fields follow
// it, and a column shows the field at its offStruct from the record's start.
// Records and FIELDINFOs belong to the container once inserted, and are
// freed with it.

inline constexpr ULONG CCS_SINGLESEL = 0x0004;
inline constexpr ULONG CCS_MINIRECORDCORE = 0x0800;

struct MINIRECORDCORE {
    ULONG cb;             // size of this header
    ULONG flRecordAttr;   // CRA_*
    POINTL ptlIcon;
    MINIRECORDCORE* preccNextRecord; // chains records from one CM_ALLOCRECORD
    PSZ pszIcon;
    HPOINTER hptrIcon;
};
using PMINIRECORDCORE = MINIRECORDCORE*;
using RECORDCORE = MINIRECORDCORE;
using PRECORDCORE = RECORDCORE*;

// Record attributes and emphasis.
inline constexpr ULONG CRA_SELECTED = 0x0001;
inline constexpr ULONG CRA_CURSORED = 0x0004;

struct FIELDINFO {
    ULONG cb;
    ULONG flData;      // CFA_* of the column's data
    ULONG flTitle;     // CFA_* of its title
    PVOID pTitleData;  // the title text
    ULONG offStruct;   // the field's offset from the start of a record
    PVOID pUserData;
    FIELDINFO* pNextFieldInfo;
    ULONG cxWidth;     // 0: as wide as the contents
};
using PFIELDINFO = FIELDINFO*;

struct FIELDINFOINSERT {
    ULONG cb;
    PFIELDINFO pFieldInfoOrder; // CMA_FIRST, CMA_END, or the column to insert after
    ULONG fInvalidateFieldInfo;
    ULONG cFieldInfoInsert;
};

struct RECORDINSERT {
    ULONG cb;
    PRECORDCORE pRecordOrder;   // CMA_FIRST, CMA_END, or the record to insert after
    PRECORDCORE pRecordParent;  // nullptr: the details view has no tree
    ULONG fInvalidateRecord;
    ULONG zOrder;               // CMA_TOP
    ULONG cRecordsInsert;
};

struct CNRINFO {
    ULONG cb;
    PSZ pszCnrTitle;
    ULONG flWindowAttr;  // CV_* | CA_*
    ULONG cRecords;      // query only
    ULONG cFields;       // query only
};

// Data and title attributes of a column.
inline constexpr ULONG CFA_LEFT = 0x00000001;
inline constexpr ULONG CFA_RIGHT = 0x00000002;
inline constexpr ULONG CFA_CENTER = 0x00000004;
inline constexpr ULONG CFA_STRING = 0x00000010; // the field is a PSZ
inline constexpr ULONG CFA_ULONG = 0x00000020;
inline constexpr ULONG CFA_SEPARATOR = 0x00000100;
inline constexpr ULONG CFA_HORZSEPARATOR = 0x00000200;
inline constexpr ULONG CFA_FITITLEREADONLY = 0x00010000;

// Window attributes (CNRINFO.flWindowAttr).
inline constexpr ULONG CV_DETAIL = 0x0008;
inline constexpr ULONG CV_MINI = 0x0020;
inline constexpr ULONG CA_CONTAINERTITLE = 0x0200;
inline constexpr ULONG CA_TITLESEPARATOR = 0x0400;
inline constexpr ULONG CA_TITLECENTER = 0x2000;
inline constexpr ULONG CA_DETAILSVIEWTITLES = 0x8000;

// Special positions and flags (used as pointers where a record or column goes).
inline constexpr ULONG CMA_TOP = 0x0001;
inline constexpr ULONG CMA_FIRST = 0x0010;
inline constexpr ULONG CMA_END = 0x0040;
inline constexpr ULONG CMA_NEXT = 0x0100;
inline const PRECORDCORE CMA_FIRST_RECORD = reinterpret_cast<PRECORDCORE>(std::uintptr_t(CMA_FIRST));
inline const PRECORDCORE CMA_END_RECORD = reinterpret_cast<PRECORDCORE>(std::uintptr_t(CMA_END));
inline const PFIELDINFO CMA_FIRST_FIELD = reinterpret_cast<PFIELDINFO>(std::uintptr_t(CMA_FIRST));
inline const PFIELDINFO CMA_END_FIELD = reinterpret_cast<PFIELDINFO>(std::uintptr_t(CMA_END));
inline constexpr USHORT CMA_FREE = 0x0001;
inline constexpr USHORT CMA_INVALIDATE = 0x0002;
inline constexpr USHORT CMA_NOREPOSITION = 0x0008;
inline constexpr ULONG CMA_CNRTITLE = 0x0001;     // CM_SETCNRINFO: pszCnrTitle
inline constexpr ULONG CMA_FLWINDOWATTR = 0x0002; // CM_SETCNRINFO: flWindowAttr

// mp1 the number of FIELDINFOs. Result: a chain of that many, zeroed, cb
// set, linked by pNextFieldInfo; nullptr when mp1 is 0.
inline constexpr ULONG CM_ALLOCDETAILFIELDINFO = 0x0331;
// mp1 the size of the caller's fields behind the header, mp2 the number of
// records. Result: a chain of records, zeroed, header set, linked by
// preccNextRecord; nullptr when mp2 is 0.
inline constexpr ULONG CM_ALLOCRECORD = 0x0332;
// mp1 the first FIELDINFO of a chain, mp2 FIELDINFOINSERT*: inserts
// cFieldInfoInsert columns in chain order. Result: the number of columns, 0 on error.
inline constexpr ULONG CM_INSERTDETAILFIELDINFO = 0x0333;
// mp1 the first record of a chain, mp2 RECORDINSERT*: inserts
// cRecordsInsert records in chain order. Result: the number of records, 0 on error.
inline constexpr ULONG CM_INSERTRECORD = 0x0334;
// mp1 an array of records or nullptr for all, mp2 MPFROM2SHORT(count, flags):
// the rows show their records' fields anew. Result TRUE.
inline constexpr ULONG CM_INVALIDATERECORD = 0x0335;
// mp1 an array of records or nullptr for all, mp2 MPFROM2SHORT(count, CMA_FREE |
// CMA_INVALIDATE): removes them (and frees them with CMA_FREE). Result: records left.
inline constexpr ULONG CM_REMOVERECORD = 0x0336;
// mp1 a record (ignored with CMA_FIRST), mp2 MPFROM2SHORT(CMA_FIRST or CMA_NEXT, 0).
// Result: the first record, or the one after mp1's; nullptr when there is none.
inline constexpr ULONG CM_QUERYRECORD = 0x033C;
// mp1 CMA_FIRST_RECORD or the record to search after, mp2 the emphasis
// (CRA_SELECTED). Result: the next record with it, or nullptr.
inline constexpr ULONG CM_QUERYRECORDEMPHASIS = 0x0337;
// mp1 the record, mp2 MPFROM2SHORT(TRUE to set, emphasis). Result TRUE if found.
inline constexpr ULONG CM_SETRECORDEMPHASIS = 0x0338;
// mp1 CNRINFO*, mp2 the CMA_CNRTITLE | CMA_FLWINDOWATTR fields to take. Result TRUE.
inline constexpr ULONG CM_SETCNRINFO = 0x0339;
// mp1 CNRINFO*, mp2 its size. Result: the bytes filled.
inline constexpr ULONG CM_QUERYCNRINFO = 0x033A;
// mp1 the first record of a chain, mp2 the number of records: frees records
// that were never inserted. Result TRUE.
inline constexpr ULONG CM_FREERECORD = 0x033B;

// Notification (WM_CONTROL high half) when the user presses Enter on a record
// or double-clicks it; mp2 NOTIFYRECORDENTER*.
inline constexpr USHORT CN_ENTER = 0x0004;
struct NOTIFYRECORDENTER {
    HWND hwndCnr;
    ULONG fKey;          // TRUE: Enter, FALSE: the mouse
    PRECORDCORE pRecord; // the record, or nullptr
};
