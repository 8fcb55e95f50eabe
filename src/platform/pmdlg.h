// Dialogs: dialog templates and the modal loop, the controls that dialogs are
// built from (entry field, push button, check box, container), presentation
// parameters, and (through pmfiledlg.h) the standard file dialog.
#pragma once

#include "pmfiledlg.h" // FILEDLG, FDS_*, WinFileDlg, DID_OK, DID_CANCEL
#include "pmwin.h"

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

// Notifications (WM_CONTROL high half) from an entry field to its owner.
inline constexpr USHORT EN_SETFOCUS = 0x0001;
inline constexpr USHORT EN_KILLFOCUS = 0x0002;
inline constexpr USHORT EN_CHANGE = 0x0004;

// ---- Containers (WC_CONTAINER) ------------------------------------------------------

inline constexpr ULONG CCS_SINGLESEL = 0x0004;
inline constexpr ULONG CCS_MINIRECORDCORE = 0x0800;
