// Find, Find Again and Replace: the dialogs 700 and 800 and the search
// requests they lead to.
#include "editing.h"

#include "common/globals.h"
#include "common/msgbox.h"

#include "pmdlg.h"

#include <cstring>

// The target and the replacement are kept as characters (UTF-8), so that
// they hold across documents and encodings; each search writes them in the
// document's encoding.
CHAR szFindText[60] = "";
CHAR szReplaceText[60] = "";
MLE_SEARCHDATA searchData{};
ULONG fReplaceFirstShow = 0;

namespace {

constexpr LONG kFieldLimit = 50;

// Reads a field into one of the 60-byte texts; true when it is not empty.
bool ReadField(HWND hwndDlg, ULONG id, CHAR (&text)[60])
{
    WinQueryDlgItemText(hwndDlg, id, sizeof text, text);
    return text[0] != '\0';
}

// The field takes the target or replacement as UTF-8, within the limit of 50 bytes.
void LimitField(HWND hwndDlg, ULONG id)
{
    WinSendDlgItemMsg(hwndDlg, id, EM_SETCODEPAGE, MPFROMLONG(MLE_CP_UTF8), nullptr);
    WinSendDlgItemMsg(hwndDlg, id, EM_SETTEXTLIMIT, MPFROMSHORT(kFieldLimit), nullptr);
}

// The target and the replacement in the document's encoding.
CHAR findBytes[MLE_CONVERTSIZE];
CHAR replaceBytes[MLE_CONVERTSIZE];

// False when the encoding lacks a character of the text (it then holds "?").
bool InDocumentEncoding(PCSZ text, CHAR (&bytes)[MLE_CONVERTSIZE])
{
    return LONGFROMMR(WinSendMsg(hwndMLE, MLM_FROMUTF8, const_cast<PSZ>(text), bytes)) != FALSE;
}

// The field opens with its text selected: typing replaces the last text, and
// Enter searches for it again.
void FocusWithTextSelected(HWND hwndDlg, ULONG id)
{
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, id));
    WinSendDlgItemMsg(hwndDlg, id, EM_SETSEL, MPFROM2SHORT(0, kFieldLimit), nullptr);
}

// False when the document's encoding lacks a character of the target: no
// text of the document can match it.
bool FillSearchData(bool withReplacement)
{
    searchData = MLE_SEARCHDATA{};
    searchData.cb = kSearchDataSize;
    const bool encodable = InDocumentEncoding(szFindText, findBytes);
    searchData.pchFind = findBytes;
    searchData.cchFind = static_cast<SHORT>(std::strlen(findBytes));
    if (withReplacement) {
        InDocumentEncoding(szReplaceText, replaceBytes);
        searchData.pchReplace = replaceBytes;
        searchData.cchReplace = static_cast<SHORT>(std::strlen(replaceBytes));
    }
    searchData.iptStart = -1;
    searchData.iptStop = -1;
    return encodable;
}

// Selects the next match after the cursor; false when there is none.
bool SearchFromCursor()
{
    return FillSearchData(false) &&
           SHORT1FROMMR(WinSendMsg(hwndMLE, MLM_SEARCH, MPFROMLONG(MLFSEARCH_SELECTMATCH), &searchData)) != 0;
}

// The replacement in place of the selection.
void InsertReplacement()
{
    InDocumentEncoding(szReplaceText, replaceBytes);
    WinSendMsg(hwndMLE, MLM_INSERT, replaceBytes, nullptr);
}

void Inform(PCSZ text, PCSZ title)
{
    WinMessageBox(HWND_DESKTOP, hwndClient, text, title, 0, MB_OK | MB_INFORMATION | MB_MOVEABLE);
}

void NotFound(PCSZ title)
{
    Inform("Search string not found.", title);
}

ULONG RunReplaceDialog()
{
    return WinDlgBox(HWND_DESKTOP, hwndClient, ReplaceDlgProc, 0, IDD_REPLACE, &fReplaceFirstShow);
}

// The selection becomes the replacement, and so does every later match.
void ReplaceAll()
{
    // One step for Undo, like any command.
    WinSendMsg(hwndMLE, MLM_BEGINUNDOGROUP, nullptr, nullptr);
    InsertReplacement();
    if (FillSearchData(true))
        WinSendMsg(hwndMLE, MLM_SEARCH, MPFROMLONG(MLFSEARCH_CHANGEALL), &searchData);
    WinSendMsg(hwndMLE, MLM_ENDUNDOGROUP, nullptr, nullptr);
    Inform("All occurrences replaced.", "Replace");
}

MRESULT InitFindDlg(HWND hwnd)
{
    CenterDlg(hwnd, hwndClient);
    LimitField(hwnd, ID_FINDTARGET);
    WinSetDlgItemText(hwnd, ID_FINDTARGET, szFindText);
    FocusWithTextSelected(hwnd, ID_FINDTARGET);
    return MRFROMLONG(TRUE);
}

MRESULT InitReplaceDlg(HWND hwnd, const ULONG* pfFirstShow)
{
    CenterDlg(hwnd, hwndClient);
    LimitField(hwnd, ID_REPLACEMENT);
    LimitField(hwnd, ID_REPLACETARGET);
    WinSetDlgItemText(hwnd, ID_REPLACETARGET, szFindText);
    WinSetDlgItemText(hwnd, ID_REPLACEMENT, szReplaceText);
    if (pfFirstShow && *pfFirstShow) {
        WinEnableWindow(WinWindowFromID(hwnd, ID_REPLACE), FALSE);
        WinEnableWindow(WinWindowFromID(hwnd, ID_REPLACEALL), FALSE);
        FocusWithTextSelected(hwnd, ID_REPLACETARGET);
    } else {
        FocusWithTextSelected(hwnd, ID_REPLACEMENT);
    }
    return MRFROMLONG(TRUE);
}

// The target field is read by Find only: Replace and Replace All act on the
// target of the last Find.
void OnReplaceButton(HWND hwnd, USHORT id)
{
    switch (id) {
    case DID_OK:
        if (ReadField(hwnd, ID_REPLACETARGET, szFindText)) {
            ReadField(hwnd, ID_REPLACEMENT, szReplaceText);
            WinDismissDlg(hwnd, DID_OK);
        } else {
            WinDismissDlg(hwnd, DID_CANCEL);
        }
        break;
    case ID_REPLACE:
    case ID_REPLACEALL:
        WinDismissDlg(hwnd, ReadField(hwnd, ID_REPLACEMENT, szReplaceText) ? id : DID_CANCEL);
        break;
    default:
        WinDismissDlg(hwnd, DID_CANCEL);
        break;
    }
}

} // namespace

MRESULT FindDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        return InitFindDlg(hwnd);
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            // An empty field empties the target too, and ends as cancelled.
            WinDismissDlg(hwnd, ReadField(hwnd, ID_FINDTARGET, szFindText) ? DID_OK : DID_CANCEL);
            return nullptr;
        case DID_CANCEL:
            WinDismissDlg(hwnd, DID_CANCEL);
            return nullptr;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT ReplaceDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        return InitReplaceDlg(hwnd, static_cast<const ULONG*>(mp2));
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
        case DID_CANCEL:
        case ID_REPLACE:
        case ID_REPLACEALL:
            OnReplaceButton(hwnd, SHORT1FROMMP(mp1));
            return nullptr;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void FindCommand()
{
    if (WinDlgBox(HWND_DESKTOP, hwndClient, FindDlgProc, 0, IDD_FIND, nullptr) != DID_OK)
        return;
    if (!SearchFromCursor())
        NotFound("Find");
}

void FindAgainCommand()
{
    if (!SearchFromCursor())
        NotFound("Find");
}

// A loop of dialog showings: Find selects the next match, Replace puts the
// replacement in place of the selection, Replace All ends the command.
void ReplaceCommand()
{
    fReplaceFirstShow = 1;
    ULONG result = RunReplaceDialog();
    fReplaceFirstShow = 0;
    for (;;) {
        switch (result) {
        case DID_OK:
            if (!SearchFromCursor()) {
                NotFound("Replace");
                return;
            }
            break;
        case ID_REPLACE:
            InsertReplacement();
            break;
        case ID_REPLACEALL:
            ReplaceAll();
            return;
        default:
            return;
        }
        result = RunReplaceDialog();
    }
}
