// The HTML clean-up: removes a fixed list of tags from the text in the
// editor, turns a fixed list of entities into characters of the document's
// code page (850 or UTF-8), and then removes every span from a "<" to the
// next ">".
//
// It runs on a thread of its own while the main thread keeps serving the
// windows. The editor is made read-only and opens one undo group first; the
// thread then does the first two passes as requests sent one by one to the
// edit control, and the last pass (three requests per tag) by sending
// WM_HTMLCLEANSLICE to this file's object window, whose procedure runs a
// slice of those requests on the main thread. At the end the thread closes
// the undo group, makes the editor writable, clears fCleaningText and
// fCleanThreadRunning and posts a message to the object window, which wakes
// a save that waits for the end.
#include "editing.h"

#include "common/globals.h"
#include "common/msgbox.h"

#include "pmdos.h"

#include <cstring>
#include <iterator>

namespace {

constexpr ULONG kThreadStack = 32768;
constexpr PCSZ kRunningStatus = "HTML clean-up running: the text cannot be changed until it ends";
constexpr PCSZ kWaitingStatus = "Waiting for the HTML clean-up to end, then saving";
constexpr PCSZ kCannotStartStatus = "HTML clean-up could not start";

// Deleted wherever they occur, in this order, letter case aside.
constexpr PCSZ kTags[] = {
    "<BR>", "<P>", "<TR>", "<B>", "</B>", "<HR>", "</A>", "<I>", "</I>", "<TH>",
    "<TD>", "</TD>", "<CENTER>", "<UL>", "</UL>", "<OL>", "</OL>", "<LI>", "<DL>", "</DL>",
    "<DT>", "<DD>", "<H1>", "<H2>", "<H3>", "<H4>", "<PRE>", "</PRE>", "<TT>", "</TT>",
    "</H1>", "</H2>", "</H3>", "</H4>", "<HTML>", "</HTML>", "<BODY>", "</BODY>", "<TITLE>", "</TITLE>",
    "<DIR>", "</DIR>", "</CENTER>", "<EM>", "</EM>", "<SCRIPT>", "</SCRIPT>", "<HEAD>", "</HEAD>",
};
static_assert(std::size(kTags) == 49);

struct Entity {
    PCSZ name;
    PCSZ utf8; // the character, written in the document's encoding
    bool exactCase;
};

// In this order: "&amp;" after the three it could otherwise form.
constexpr Entity kEntities[] = {
    {"&auml;", "\xC3\xA4", true},  {"&Auml;", "\xC3\x84", true}, {"&ouml;", "\xC3\xB6", true},
    {"&Ouml;", "\xC3\x96", true},  {"&uuml;", "\xC3\xBC", true}, {"&Uuml;", "\xC3\x9C", true},
    {"&szlig;", "\xC3\x9F", false}, {"&lt;", "<", false},          {"&gt;", ">", false},
    {"&quot;", "\"", false},        {"&amp;", "&", false},         {"&#160;", " ", false},
};
static_assert(std::size(kEntities) == 12);

constexpr PCSZ kCleanUpClass = "HtmlCleanUp";
// Sent by the thread to the object window (mp1: the edit control, mp2: the
// search point); answered by HtmlCleanSlice.
constexpr ULONG WM_HTMLCLEANSLICE = WM_USER + 0x20;

// The object window that serves the thread's slices; made by the first
// clean-up, kept for the program's life.
HWND hwndCleanUp = NULLHANDLE;

MLE_SEARCHDATA Request(PCSZ find, PCSZ replacement, SHORT cchReplace, IPT start)
{
    MLE_SEARCHDATA data{};
    data.cb = kSearchDataSize;
    data.pchFind = const_cast<PCH>(find);
    data.pchReplace = const_cast<PCH>(replacement);
    data.cchFind = static_cast<SHORT>(std::strlen(find));
    data.cchReplace = cchReplace;
    data.iptStart = start;
    data.iptStop = -1;
    return data;
}

void ChangeAll(HWND hwndEdit, PCSZ find, PCSZ replacement, SHORT cchReplace, ULONG flags)
{
    MLE_SEARCHDATA data = Request(find, replacement, cchReplace, 0);
    WinSendMsg(hwndEdit, MLM_SEARCH, MPFROMLONG(MLFSEARCH_CHANGEALL | flags), &data);
}

// Selects the first occurrence of find at or after start; its position, or
// -1 when there is none.
IPT SelectNext(HWND hwndEdit, PCSZ find, IPT start)
{
    MLE_SEARCHDATA data = Request(find, nullptr, 0, start);
    if (!SHORT1FROMMR(WinSendMsg(hwndEdit, MLM_SEARCH, MPFROMLONG(MLFSEARCH_SELECTMATCH), &data)))
        return -1;
    return data.iptStart;
}

void RemoveListedTags(HWND hwndEdit)
{
    for (PCSZ tag : kTags)
        ChangeAll(hwndEdit, tag, "", 0, 0);
}

void DecodeEntities(HWND hwndEdit)
{
    for (const Entity& e : kEntities) {
        CHAR output[MLE_CONVERTSIZE];
        WinSendMsg(hwndEdit, MLM_FROMUTF8, const_cast<PSZ>(e.utf8), output);
        ChangeAll(hwndEdit, e.name, output, static_cast<SHORT>(std::strlen(output)),
                  e.exactCase ? MLFSEARCH_CASESENSITIVE : 0);
    }
}

// Each "<" with the first ">" after it and all between, left to right. The
// searches start at explicit positions (where the cursor would stand after
// the previous request), so that a user moving the cursor meanwhile cannot
// make the pass delete the wrong span. Removes the next such span after
// *searchPoint; false when there is none.
bool RemoveNextTag(HWND hwndEdit, IPT* searchPoint)
{
    const IPT start = SelectNext(hwndEdit, "<", *searchPoint);
    if (start < 0)
        return false;
    const IPT close = SelectNext(hwndEdit, ">", start + 1);
    if (close < 0)
        return false;
    WinSendMsg(hwndEdit, MLM_DELETE, MPFROMLONG(static_cast<ULONG>(start)),
               MPFROMLONG(static_cast<ULONG>(close + 1 - start)));
    *searchPoint = start;
    return true;
}

void RemoveRemainingTags(HWND hwndEdit)
{
    IPT searchPoint = 0;
    while (RemoveNextTag(hwndEdit, &searchPoint)) {
    }
}

// A page has a few hundred thousand tags and each costs three requests:
// sent one by one from the thread, each would wait for the main thread
// to take it and answer (a few microseconds, and a thread switch, each),
// many times the work itself. So the thread has the main thread send a
// slice of those requests to the edit control itself, with the same
// requests in the same order, and the window stays responsive between
// slices (each well under a frame).
constexpr int kTagsPerSlice = 2048;

// The thread's side: the slices one after another, until the pass ends or
// the program does (a send then answers 0).
void RemoveRemainingTagsInSlices(HWND hwndEdit)
{
    IPT searchPoint = 0;
    for (;;) {
        const auto next = static_cast<IPT>(LONGFROMMR(
            WinSendMsg(hwndCleanUp, WM_HTMLCLEANSLICE, MPFROMHWND(hwndEdit), MPFROMLONG(searchPoint))));
        if (next <= 0)
            return;
        searchPoint = next - 1;
    }
}

// The user's changes are refused while the thread works, and its changes are
// one step for Undo; the thread ends both.
void LockEditor()
{
    WinSendMsg(hwndMLE, MLM_SETREADONLY, MPFROMLONG(TRUE), nullptr);
    WinSendMsg(hwndMLE, MLM_BEGINUNDOGROUP, nullptr, nullptr);
    WinSetWindowText(hwndStatus, kRunningStatus);
    // However soon the clean-up ends, the first tick after it shows the
    // cursor's place again, even where the cursor is where it was.
    lLastCursor = -1;
}

void UnlockEditor(HWND hwndEdit)
{
    WinSendMsg(hwndEdit, MLM_ENDUNDOGROUP, nullptr, nullptr);
    WinSendMsg(hwndEdit, MLM_SETREADONLY, MPFROMLONG(FALSE), nullptr);
}

MRESULT CleanUpWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_HTMLCLEANSLICE:
        return HtmlCleanSlice(mp1, mp2);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Makes the object window when there is none (yet, or any more); false when
// it cannot be made.
bool CleanUpWindowReady()
{
    if (WinIsWindow(hab, hwndCleanUp))
        return true;
    WinRegisterClass(hab, kCleanUpClass, CleanUpWndProc, 0, 0);
    hwndCleanUp = WinCreateWindow(HWND_OBJECT, kCleanUpClass, nullptr, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0,
                                  nullptr, nullptr);
    return hwndCleanUp != NULLHANDLE;
}

} // namespace

void CleanHtmlText(HWND hwndEdit)
{
    RemoveListedTags(hwndEdit);
    DecodeEntities(hwndEdit);
    RemoveRemainingTags(hwndEdit);
}

MRESULT HtmlCleanSlice(MPARAM mp1, MPARAM mp2)
{
    const HWND hwndEdit = HWNDFROMMP(mp1);
    auto searchPoint = static_cast<IPT>(LONGFROMMP(mp2));
    for (int i = 0; i < kTagsPerSlice; ++i)
        if (!RemoveNextTag(hwndEdit, &searchPoint))
            return MRFROMLONG(0);
    return MRFROMLONG(static_cast<ULONG>(searchPoint + 1));
}

void HtmlCleanThread(PVOID edit)
{
    HAB habThread = WinInitialize(0);
    HMQ hmqThread = WinCreateMsgQueue(habThread, 0);
    const auto hwndEdit = static_cast<HWND>(edit);

    WinEnableWindowUpdate(hwndEdit, FALSE);
    RemoveListedTags(hwndEdit);
    DecodeEntities(hwndEdit);
    RemoveRemainingTagsInSlices(hwndEdit);
    UnlockEditor(hwndEdit);
    // The cursor goes where the text is shown from, so that Find and typing
    // start there and not at the last tag removed.
    WinSendMsg(hwndEdit, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    WinSendMsg(hwndEdit, MLM_SETFIRSTCHAR, MPFROMLONG(0), nullptr);
    WinEnableWindowUpdate(hwndEdit, TRUE);

    fCleaningText = 0;
    fCleanThreadRunning = 0;
    // Wakes a save that waits for the end (the flags alone post nothing).
    WinPostMsg(hwndCleanUp, WM_NULL, nullptr, nullptr);
    WinDestroyMsgQueue(hmqThread);
    WinTerminate(habThread);
    DosExit(EXIT_THREAD, 0);
}

bool WaitForHtmlCleanUp()
{
    static bool waiting = false;
    if (!fCleaningText)
        return true;
    if (waiting)
        return false;
    waiting = true;
    WinSetWindowText(hwndStatus, kWaitingStatus);
    const HWND focus = WinQueryFocus(HWND_DESKTOP);
    WinEnableWindow(hwndFrame, FALSE);
    // The clean-up's requests come as sent messages, served while this
    // loop waits; the thread posts a message once it has ended.
    QMSG qmsg;
    bool quit = false;
    while (fCleaningText && !quit) {
        if (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
        else
            quit = true;
    }
    WinEnableWindow(hwndFrame, TRUE);
    if (focus)
        WinSetFocus(HWND_DESKTOP, focus);
    waiting = false;
    if (quit) // for the program's own loop, which ends with it
        WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
    return !quit;
}

void HtmlCleanCommand()
{
    if (fCleanThreadRunning) {
        MsgBox("MLE Thread still running!");
        return;
    }
    if (!CleanUpWindowReady()) {
        WinSetWindowText(hwndStatus, kCannotStartStatus);
        return;
    }
    // Set before the start, so a second command is refused even before the
    // thread runs (and stays set if it cannot start).
    fCleanThreadRunning = 1;
    fCleaningText = 1;
    LockEditor();
    TID tid;
    if (DosCreateThread(&tid, HtmlCleanThread, hwndMLE, CREATE_READY, kThreadStack) != NO_ERROR) {
        // Nothing works on the text: it is the user's again.
        fCleaningText = 0;
        UnlockEditor(hwndMLE);
        WinSetWindowText(hwndStatus, kCannotStartStatus);
    }
}
