// The edit control's class: its instance data (the editor and the transfer
// buffer), its widget (MleView) and its default window procedure, where
// requests become calls on the editor (and, for what is a matter of
// showing, on the widget); the owner hears of every change once per request.
#include "mle/view/mleclass.h"

#include "mle/view/mleclipboard.h"
#include "mle/view/mlejournal.h"
#include "mle/view/mleview.h"
#include "codepages.h"
#include "pmmle.h"
#include "pmwin.h"
#include "qt/windowinternals.h"

#include <cstring>
#include <memory>

using mle::Command;

namespace {

// The instance data.
struct MleData : ControlData {
    mle::Editor editor{mle::SystemClipboard()};
    // The buffer MLM_SETIMPORTEXPORT registered.
    char* ioBuffer = nullptr;
    // Import and Export both cap their byte counts at this size, whatever count the caller passes.
    ULONG ioSize = 0;
    // Where the text set aside was shown from.
    MleView::ScrollPlace asidePlace;
    // Owned here; the editor is handed only a raw pointer, so SetJournal detaches it before the
    // recorder is destroyed or replaced.
    std::unique_ptr<mle::JournalRecorder> recorder; // of MLM_SETJOURNAL
};

// Null when the window's widget is not an MleView; MleWndDefProc then leaves the message to the
// default procedure.
MleView* ViewOf(HWND hwnd)
{
    return qobject_cast<MleView*>(WidgetOf(hwnd));
}

// The instance data is made before the widget because MleView is constructed on a reference to the
// editor inside it.
QWidget* CreateMle(HWND hwnd, QWidget* parent, PVOID)
{
    MleData& data = MakeControlData<MleData>(hwnd);
    data.editor.SetReadOnly((hwnd->style & MLS_READONLY) != 0);
    return new MleView(hwnd, data.editor, hwnd->style, parent);
}

// Comes out signed, so a -1 sent as a position tests as negative; MLM_LINEFROMCHAR and
// MLM_CHARFROMLINE read that as the cursor.
IPT IptFrom(MPARAM mp)
{
    return static_cast<IPT>(LONGFROMMP(mp));
}

MRESULT FromIpt(IPT value)
{
    return MRFROMLONG(static_cast<ULONG>(value));
}

// MLM_IMPORT: count bytes of the import buffer at *ipt (-1: the cursor).
MRESULT Import(MleData& d, PIPT ipt, ULONG count)
{
    if (!ipt || !d.ioBuffer)
        return FromIpt(0);
    const IPT at = *ipt < 0 ? d.editor.Cursor() : std::min(*ipt, d.editor.Doc().Length());
    // The registered size bounds the read: with a 1024-byte buffer a count of 4096 gives n = 1024.
    // *ipt then advances by what the editor reports inserted, not by n, so the next chunk can be
    // sent with the same variable.
    const ULONG n = std::min(count, d.ioSize);
    const IPT inserted = d.editor.Import(at, std::string_view(d.ioBuffer, n));
    *ipt = at + inserted;
    return FromIpt(inserted);
}

// MLM_EXPORT: up to *count bytes from *ipt into the export buffer.
MRESULT Export(const MleData& d, PIPT ipt, ULONG* count)
{
    // A negative position is refused here, while Import takes it as the cursor.
    if (!ipt || !count || !d.ioBuffer || *ipt < 0)
        return FromIpt(0);
    const mle::TextDoc& doc = d.editor.Doc();
    const IPT at = std::min(*ipt, doc.Length());
    // The smallest of request, buffer and remaining text. At 900 in a 1000-byte text, with *count
    // 4096 and a 512-byte buffer, n is 100; *ipt becomes 1000 and *count 3996. The next call then
    // returns 0, which can end a caller's loop. Since at is clamped to the length, the subtraction
    // cannot go negative before the cast to ULONG.
    const auto n = static_cast<IPT>(std::min<ULONG>({*count, d.ioSize, static_cast<ULONG>(doc.Length() - at)}));
    doc.CopyOut(at, d.ioBuffer, n);
    *ipt = at + n;
    *count -= static_cast<ULONG>(n);
    return FromIpt(n);
}

// A negative iptStart means the cursor, a negative iptStop the end of the text. Only a plain find
// that succeeds writes to d; a change-all reports just whether anything was replaced.
MRESULT Search(mle::Editor& editor, ULONG flags, MLE_SEARCHDATA* d)
{
    if (!d || !d->pchFind || d->cchFind <= 0)
        return MRFROMLONG(FALSE);
    const mle::TextDoc& doc = editor.Doc();
    const IPT start = d->iptStart < 0 ? editor.Cursor() : std::min(d->iptStart, doc.Length());
    const IPT stop = d->iptStop < 0 ? doc.Length() : std::min(d->iptStop, doc.Length());
    const std::string_view find(d->pchFind, static_cast<std::size_t>(d->cchFind));
    const mle::SearchCase sc = (flags & MLFSEARCH_CASESENSITIVE) ? mle::SearchCase::Exact : mle::SearchCase::Fold;
    if (flags & MLFSEARCH_CHANGEALL) {
        // A null or empty replacement becomes an empty view, so change-all deletes the matches.
        const std::string_view replacement(d->pchReplace ? d->pchReplace : "",
                                           d->pchReplace && d->cchReplace > 0 ? d->cchReplace : 0);
        return MRFROMLONG(editor.ReplaceAll(start, stop, find, replacement, sc) > 0 ? TRUE : FALSE);
    }
    // Ignoring case, a match may be longer or shorter than the Find text.
    const mle::TextRange found = editor.Find(start, stop, find, sc);
    if (found.pos < 0)
        return MRFROMLONG(FALSE);
    // iptStart is left on the match, not after it. A match of 5 bytes at 40 gives iptStart 40 and
    // cchFound 5, and a caller looking for the next one moves on to 45 itself.
    d->iptStart = found.pos;
    d->cchFound = static_cast<USHORT>(found.length);
    if (flags & MLFSEARCH_SELECTMATCH)
        editor.SetSelection(found.pos, found.pos + found.length);
    return MRFROMLONG(TRUE);
}

MRESULT QuerySel(const mle::Editor& v, ULONG mode)
{
    switch (mode) {
    case MLFQS_MINSEL: return FromIpt(v.SelMin());
    case MLFQS_MAXSEL: return FromIpt(v.SelMax());
    case MLFQS_ANCHORSEL: return FromIpt(v.Anchor());
    case MLFQS_CURSORSEL: return FromIpt(v.Cursor());
    // Both ends share one result at 16 bits each, so a position of 70000 would arrive as 4464. The
    // single-value modes above return the whole position.
    default: return MRFROM2SHORT(static_cast<USHORT>(v.SelMin()), static_cast<USHORT>(v.SelMax()));
    }
}

// Window text is the whole document.
MRESULT WindowParams(mle::Editor& editor, ULONG msg, WNDPARAMS* p)
{
    if (!p)
        return MRFROMLONG(FALSE);
    if (msg == WM_SETWINDOWPARAMS) {
        // Null text counts as empty and clears the document.
        if (p->fsStatus & WPM_TEXT)
            editor.SetText(std::string_view(p->pszText ? p->pszText : "", p->pszText ? p->cchText : 0));
        return MRFROMLONG(TRUE);
    }
    const mle::TextDoc& doc = editor.Doc();
    if (p->fsStatus & WPM_TEXT) {
        // The terminator needs a byte of its own, and a cchText of 0 would wrap around in the
        // subtraction below.
        if (p->cchText == 0 || !p->pszText)
            return MRFROMLONG(FALSE);
        // cchText is the buffer size on entry and the copied length, without the terminator, on
        // return. For a 10-byte text, 5 yields 4 bytes and a NUL with cchText 4; it takes 11 to
        // get the whole text.
        const IPT n = static_cast<IPT>(std::min<ULONG>(static_cast<ULONG>(doc.Length()), p->cchText - 1));
        doc.CopyOut(0, p->pszText, n);
        p->pszText[n] = '\0';
        p->cchText = static_cast<ULONG>(n);
    } else if (p->fsStatus & WPM_CCHTEXT) {
        // The length alone, without copying; a buffer for the text needs one byte more. When
        // WPM_TEXT is set as well, the branch above is taken instead.
        p->cchText = static_cast<ULONG>(doc.Length());
    }
    return MRFROMLONG(TRUE);
}

ULONG CodePageOf(mle::Encoding encoding)
{
    return mle::NumberOf(encoding);
}

MRESULT SetCodePage(MleData& d, ULONG codePage)
{
    mle::Editor& editor = d.editor;
    // 0 lets the editor choose. A number codepage::Find does not know changes nothing, and the
    // caller learns that from the result, which is the code page in force afterwards.
    if (codePage == 0)
        editor.DecideEncoding();
    else if (codepage::Find(codePage))
        editor.SetEncoding(static_cast<mle::Encoding>(codePage));
    // Read back rather than taken from the argument, which may have been 0 or refused; the
    // recorder must get the actual number.
    const ULONG now = CodePageOf(editor.GetEncoding());
    // The same bytes read another way are a change a recovery must repeat.
    if (d.recorder)
        d.recorder->CodePageChanged(now);
    return MRFROMLONG(now);
}

// MLM_FROMUTF8: characters given as UTF-8, as bytes of the text's encoding.
MRESULT FromUtf8(const mle::Editor& editor, const char* utf8, char* out)
{
    if (!utf8 || !out)
        return MRFROMLONG(FALSE);
    std::u32string chars;
    const std::string_view in(utf8);
    for (std::size_t i = 0; i < in.size();) {
        const mle::CodePoint cp = mle::DecodeAt(in, i);
        chars += cp.value == mle::kInvalidByte ? U'\uFFFD' : cp.value;
        i += static_cast<std::size_t>(cp.length);
    }
    bool lacking = false;
    std::string bytes = mle::TypedBytes(chars, editor.GetEncoding(), &lacking);
    // Keeps one byte of MLE_CONVERTSIZE for the terminator, which the copy below takes along from
    // c_str().
    bytes.resize(std::min<std::size_t>(bytes.size(), MLE_CONVERTSIZE - 1));
    std::memcpy(out, bytes.c_str(), bytes.size() + 1);
    // FALSE can also mean that TypedBytes set lacking; out has been filled all the same.
    return MRFROMLONG(lacking ? FALSE : TRUE);
}

void SetJournal(MleData& d, HJOURNAL journal)
{
    // Detached first, so the editor never holds a pointer to a destroyed recorder. A null journal
    // stops here, with recording off.
    d.editor.SetRecorder(nullptr);
    d.recorder.reset();
    if (journal) {
        d.recorder = std::make_unique<mle::JournalRecorder>(journal);
        d.editor.SetRecorder(d.recorder.get());
    }
}

// The replayed changes are no steps to undo: they rebuild the text the
// journal's program had.
bool Replay(mle::Editor& editor, const JOURNALCONTENTS* contents)
{
    if (!contents)
        return false;
    // The undo reset and the cursor move below also follow a replay that returned false; the
    // caller still gets that result.
    const bool whole = mle::ReplayJournal(editor, *contents);
    editor.ResetUndo();
    editor.SetSelection(0, 0);
    return whole;
}

// Runs inside the editor's Notifying call made by MleWndDefProc. Messages that map to a command
// are finished before the switch, so they have no case in it.
MRESULT Dispatch(MleData& d, MleView& v, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    mle::Editor& editor = d.editor;
    const mle::TextDoc& doc = editor.Doc();
    if (const Command command = MleCommandOf(msg); command != Command::None) {
        const bool done = editor.Execute(command);
        // Select All comes from a menu the user chose it in: its selection
        // becomes the primary selection, as one made with the keys does.
        if (done && command == Command::SelectAll)
            v.OfferSelection();
        return MRFROMLONG(done ? TRUE : FALSE);
    }
    switch (msg) {
    case WM_CREATE:
        // The initial text is not an edit: the undo history and the changed flag are reset so that
        // a new window starts with nothing to undo and unchanged.
        if (!hwnd->text.empty()) {
            editor.SetText(hwnd->text);
            editor.ResetUndo();
            editor.SetChanged(false);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_SETWINDOWPARAMS:
    case WM_QUERYWINDOWPARAMS:
        return WindowParams(editor, msg, static_cast<WNDPARAMS*>(mp1));
    case MLM_QUERYTEXTLENGTH:
        return FromIpt(doc.Length());
    case MLM_DELETE:
        editor.DeleteRange(IptFrom(mp1), IptFrom(mp2));
        return MRFROMLONG(TRUE);
    case MLM_SETIMPORTEXPORT:
        // Only the pointer is kept, so the caller's buffer must stay valid for as long as imports
        // and exports use it.
        d.ioBuffer = static_cast<char*>(mp1);
        d.ioSize = LONGFROMMP(mp2);
        return MRFROMLONG(TRUE);
    case MLM_IMPORT:
        return Import(d, static_cast<PIPT>(mp1), LONGFROMMP(mp2));
    case MLM_QUERYIMPORTROOM:
        // Capped while still unsigned, since a count above the signed range would turn negative in
        // the cast to IPT.
        return MRFROMP(editor.ImportRoom(static_cast<IPT>(std::min<ULONG>(LONGFROMMP(mp1), MLE_TEXTLIMIT))));
    case MLM_EXPORT:
        return Export(d, static_cast<PIPT>(mp1), static_cast<ULONG*>(mp2));
    case MLM_INSERT:
        if (const char* text = static_cast<const char*>(mp1))
            editor.ReplaceSelection(text);
        return MRFROMLONG(TRUE);
    case MLM_SEARCH:
        return Search(editor, LONGFROMMP(mp1), static_cast<MLE_SEARCHDATA*>(mp2));
    case MLM_QUERYSEL:
        return QuerySel(editor, LONGFROMMP(mp1));
    case MLM_SETSEL:
        editor.SetSelection(IptFrom(mp1), IptFrom(mp2));
        return MRFROMLONG(TRUE);
    case MLM_LINEFROMCHAR: {
        // A position past the end is taken as the end, so the answer is an existing line.
        const IPT pos = IptFrom(mp1) < 0 ? editor.Cursor() : std::min(IptFrom(mp1), doc.Length());
        return FromIpt(doc.LineFromPosition(pos));
    }
    case MLM_CHARFROMLINE: {
        const IPT line = IptFrom(mp1) < 0 ? doc.LineFromPosition(editor.Cursor()) : IptFrom(mp1);
        // LineStart also accepts Lines() and gives the text length, but here that is no line: with
        // 3 lines, 0 to 2 are answered and 3 returns -1.
        return FromIpt(line < doc.Lines() ? doc.LineStart(line) : -1);
    }
    case MLM_SETFIRSTCHAR:
        v.SetFirstChar(IptFrom(mp1));
        return MRFROMLONG(TRUE);
    case MLM_QUERYFIRSTCHAR:
        return FromIpt(v.FirstChar());
    case MLM_SETWRAP:
        v.SetWrap(LONGFROMMP(mp1) != 0);
        return MRFROMLONG(TRUE);
    case MLM_QUERYWRAP:
        return MRFROMLONG(v.Wrap() ? TRUE : FALSE);
    case MLM_QUERYFONT:
        if (auto* attrs = static_cast<FATTRS*>(mp1)) {
            *attrs = v.QueryFattrs();
            return MRFROMLONG(TRUE);
        }
        return MRFROMLONG(FALSE);
    case MLM_SETFONT:
        if (const auto* attrs = static_cast<const FATTRS*>(mp1)) {
            v.SetFattrs(*attrs);
            return MRFROMLONG(TRUE);
        }
        return MRFROMLONG(FALSE);
    case MLM_QUERYLINECOUNT:
        return FromIpt(doc.Lines());
    case MLM_SETTEXTLIMIT: {
        const IPT limit = IptFrom(mp1);
        // Zero or a negative limit selects MLE_TEXTLIMIT.
        editor.SetLimit(limit <= 0 ? MLE_TEXTLIMIT : limit);
        return MRFROMLONG(TRUE);
    }
    case MLM_QUERYTEXTLIMIT:
        return FromIpt(doc.Limit());
    case MLM_QUERYCHANGED:
        return MRFROMLONG(editor.Changed() ? TRUE : FALSE);
    case MLM_SETCHANGED: {
        // The previous state is the result, so a caller can put it back later; MLM_SETREADONLY
        // works the same way.
        const bool was = editor.Changed();
        editor.SetChanged(LONGFROMMP(mp1) != 0);
        return MRFROMLONG(was ? TRUE : FALSE);
    }
    case MLM_RESETUNDO:
        editor.ResetUndo();
        return MRFROMLONG(TRUE);
    case MLM_SETREADONLY: {
        const bool was = editor.ReadOnly();
        editor.SetReadOnly(LONGFROMMP(mp1) != 0);
        return MRFROMLONG(was ? TRUE : FALSE);
    }
    case MLM_QUERYREADONLY:
        return MRFROMLONG(editor.ReadOnly() ? TRUE : FALSE);
    case MLM_QUERYENABLED:
        // mp1 is itself a message number, such as MLM_PASTE, translated by the same table that
        // runs the commands.
        return MRFROMLONG(editor.CanExecute(MleCommandOf(LONGFROMMP(mp1))) ? TRUE : FALSE);
    case MLM_BEGINUNDOGROUP:
        editor.BeginUndoGroup();
        return MRFROMLONG(TRUE);
    case MLM_ENDUNDOGROUP:
        return MRFROMLONG(editor.EndUndoGroup() ? TRUE : FALSE);
    case MLM_SETCODEPAGE:
        return SetCodePage(d, LONGFROMMP(mp1));
    case MLM_QUERYCODEPAGE:
        return MRFROMLONG(CodePageOf(editor.GetEncoding()));
    case MLM_SETTEXTASIDE:
        // Taken before the text is set aside, while the view still shows it.
        d.asidePlace = v.Place();
        editor.SetTextAside();
        return MRFROMLONG(TRUE);
    case MLM_RESTORETEXTASIDE:
        // With mp1 zero the text set aside is given up; FALSE says that nothing was restored.
        if (!LONGFROMMP(mp1)) {
            editor.ForgetTextAside();
            return MRFROMLONG(FALSE);
        }
        if (!editor.RestoreTextAside())
            return MRFROMLONG(FALSE);
        // The place belongs to the restored text, so it is applied only once that text is back.
        v.ReturnTo(d.asidePlace);
        return MRFROMLONG(TRUE);
    case MLM_FROMUTF8:
        return FromUtf8(editor, static_cast<const char*>(mp1), static_cast<char*>(mp2));
    case MLM_SETJOURNAL:
        SetJournal(d, static_cast<HJOURNAL>(mp1));
        return MRFROMLONG(TRUE);
    case MLM_REPLAYJOURNAL:
        return MRFROMLONG(Replay(editor, static_cast<const JOURNALCONTENTS*>(mp1)) ? TRUE : FALSE);
    case MLM_QUERYCHARCOUNT:
    case MLM_QUERYCHARCOUNTSLICE: {
        // A slice of 256 KiB takes well under a millisecond.
        constexpr IPT kSlice = 256 * 1024;
        const IPT start = std::clamp(IptFrom(mp1), IPT{0}, doc.Length());
        // Clamped against start, so a reversed range is empty: in a 100-byte text, 80 and 50
        // become 80 and 80.
        const IPT end = std::clamp(IptFrom(mp2), start, doc.Length());
        return FromIpt(editor.CountCharacters(start, end, msg == MLM_QUERYCHARCOUNTSLICE ? kSlice : -1));
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace

MRESULT MleWndDefProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    MleData* data = ControlDataOf<MleData>(hwnd);
    MleView* view = ViewOf(hwnd);
    // Without both the instance data and the widget there is nothing for Dispatch to work on.
    if (!data || !view)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    // No exception may cross into Qt's event loop or the sender.
    try {
        return data->editor.Notifying([&] { return Dispatch(*data, *view, hwnd, msg, mp1, mp2); });
    } catch (const std::exception&) {
        // For messages that return a count or position, this reads as 0.
        return MRFROMLONG(FALSE);
    }
}

// Used both to run a command and, through MLM_QUERYENABLED, to ask whether it can run, so a new
// command message needs its entry here. None sends a message on to the switch in Dispatch.
Command MleCommandOf(ULONG msg)
{
    switch (msg) {
    case MLM_UNDO: return Command::Undo;
    case MLM_REDO: return Command::Redo;
    case MLM_CUT: return Command::Cut;
    case MLM_COPY: return Command::Copy;
    case MLM_PASTE: return Command::Paste;
    case MLM_CLEAR: return Command::Clear;
    case MLM_SELECTALL: return Command::SelectAll;
    default: return Command::None;
    }
}

void RegisterMleClass()
{
    // Prepared before the class is registered, so before a control of this class can look up a
    // code page.
    codepage::PrepareTables();
    RegisterControlClass(WC_MLE, {MleWndDefProc, CreateMle});
}
