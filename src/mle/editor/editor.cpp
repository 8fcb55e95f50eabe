// The editor: selection, goal column and the commands, over the text model.
#include "mle/editor/editor.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace mle {

namespace {

// One shared client whose methods are the do-nothing defaults, so client_ is never null and no
// call through it needs a check. EditorClient holds no data, so editors can share the object.
EditorClient& Nobody()
{
    static EditorClient nobody;
    return nobody;
}

// Every line end of a pasted text (CR LF, LF, or a lone CR) as `lineEnd`.
std::string WithLineEnds(std::string bytes, std::string_view lineEnd)
{
    // Text without a line end goes back as it came, without building a second string.
    std::size_t at = bytes.find_first_of("\r\n");
    if (at == std::string::npos)
        return bytes;
    std::string out(bytes, 0, at);
    // The extra sixteenth leaves room for line ends that grow, as when LF becomes CR LF; a text of
    // very short lines may still grow the string further.
    out.reserve(bytes.size() + bytes.size() / 16);
    while (at != std::string::npos) {
        out += lineEnd;
        // CR LF counts as one line end, and a CR as the last byte is caught by the length test.
        // With "\n" as lineEnd, "a\r\nb\rc" goes from 1 to 3, copies "b", goes from 4 to 5 and
        // copies "c", which gives "a\nb\nc".
        at += bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
        const std::size_t next = bytes.find_first_of("\r\n", at);
        out.append(bytes, at, (next == std::string::npos ? bytes.size() : next) - at);
        at = next;
    }
    return out;
}

} // namespace

// What SetTextAside keeps: the text and what belongs to it.
struct Editor::AsideText {
    AsideText() = default;
    TextDoc doc;
    IPT anchor = 0;
    IPT cursor = 0;
    // Kept apart from the cursor because CursorChanged empties the goal column whenever a text is
    // swapped.
    std::optional<double> goalX;
    bool changed = false;
    Encoding encoding = Encoding::Utf8;
};

Editor::Editor(Clipboard& clipboard) : clipboard_(clipboard), client_(&Nobody())
{
    // From here on, changes of doc_ come back through DocChanged, which is what keeps the
    // selection, the marks and the flags in step with the text.
    doc_.SetListener(this);
}

Editor::~Editor()
{
    // The marks and aside_ are declared after doc_ and so are destroyed before it; without this, a
    // late call from doc_ would reach members that are gone.
    doc_.SetListener(nullptr);
}

void Editor::SetClient(EditorClient* client)
{
    client_ = client ? client : &Nobody();
}

void Editor::SetEncoding(Encoding encoding)
{
    // Reset even when the encoding stays the same, so the owner can be told again about lacking
    // characters.
    lackTold_ = false;
    if (coding_.encoding == encoding)
        return;
    coding_.encoding = encoding;
    // A position inside a character of the new encoding moves to its start,
    // so that no key splits a sequence.
    const CharSteps steps(doc_, coding_);
    // Positions at or beyond either end of the text are boundaries in any encoding and stay as
    // they are.
    auto align = [&](IPT p) {
        if (p <= 0 || p >= doc_.Length())
            return p;
        IPT start = p; // the code point holding p
        if (!SingleByte(encoding)) {
            // A UTF-8 sequence has at most four bytes, so its first byte lies at most three before
            // p. In C3 A9 at 0, p = 1 finds C3 one back, and 0 + 2 > 1 makes start 0; p = 2 finds
            // it two back, but 0 + 2 > 2 fails and p stays.
            for (IPT k = 1; k <= 3 && p - k >= 0; ++k) {
                const auto b = static_cast<unsigned char>(doc_.ByteAt(p - k));
                if ((b & 0xC0) == 0x80)
                    continue;
                const CodePoint cp = DecodeAt(doc_, p - k);
                if (cp.value != kInvalidByte && p - k + cp.length > p)
                    start = p - k;
                break;
            }
        }
        // One step forward and one back lands on the start of the user-perceived character holding
        // start, which may begin at an earlier code point. A position already on a boundary comes
        // back unchanged.
        return steps.Before(steps.After(start));
    };
    anchor_ = align(anchor_);
    cursor_ = align(cursor_);
    // Widths, row starts and counts all depend on how the bytes are read.
    const DocChange whole{0, doc_.Length(), doc_.Length()};
    // The text itself is the same, so DocChanged does not run and changed_ and changes_ stay; this
    // made-up change of the whole text only empties the marks.
    xMarks_.Forget(whole);
    wrapMarks_.Forget(whole);
    countMarks_.Forget(whole);
    client_->CodingChanged();
    CursorChanged();
}

// The running check counts only while importedValid_ says that it covers the whole text.
// Otherwise, or when it found invalid bytes, DetectEncoding decides from the document.
Encoding Editor::DecideEncoding()
{
    // A text that came in by imports at its end was checked as it came.
    SetEncoding(importedValid_ && importCheck_.Valid() ? Encoding::Utf8 : DetectEncoding(doc_));
    return coding_.encoding;
}

void Editor::TellLacking(bool lacking)
{
    if (lacking && !lackTold_) {
        // Set before the owner is called, so that typing or pasting from within the notice does
        // not tell it a second time.
        lackTold_ = true;
        NotifyOwner(Notice::CharsLacking, 0);
    }
}

Layout Editor::Rows() const
{
    // The marks are mutable so that this const method can hand them to the layout by pointer;
    // measurements then carry over from one Layout to the next.
    return Layout(doc_, client_->CharWidths(), client_->WrapWidth(), coding_, &xMarks_, &wrapMarks_);
}

void Editor::DocChanged(const DocChange& c)
{
    // The selection keeps to its text; an end inside removed text goes to
    // where it was, and an end exactly at an insertion stays before it.
    auto adjust = [&c](IPT& p) {
        // With pos 4, removed 3 and added 1, an end at 9 moves to 7, an end at 5 falls back to 4,
        // and an end at 4 stays. Callers that want the cursor behind inserted bytes must move it
        // themselves.
        if (p > c.pos)
            p = p >= c.pos + c.removed ? p + c.added - c.removed : c.pos;
    };
    adjust(anchor_);
    adjust(cursor_);
    xMarks_.Forget(c);
    wrapMarks_.Forget(c);
    countMarks_.Forget(c);
    changed_ = true;
    // Notifying compares this counter before and after an action, so it has to move with each
    // change even when changed_ is already set.
    ++changes_;
    importedValid_ = false; // Import sets it again after an import it checked
    aside_.reset();
    // Told last, so that a client reading the selection or asking for Rows from here meets state
    // that already fits the new text.
    client_->TextChanged(c);
}

// Does DocChanged's work for a swapped text, but leaves the selection, changed_ and aside_ alone:
// the callers set those first. The old length has to be read before the swap, since doc_ already
// holds the new text here.
void Editor::TextSwapped(IPT removed)
{
    const DocChange whole{0, removed, doc_.Length()};
    xMarks_.Forget(whole);
    wrapMarks_.Forget(whole);
    countMarks_.Forget(whole);
    ++changes_;
    importedValid_ = false;
    client_->TextChanged(whole);
    client_->TextReplaced();
}

void Editor::CursorChanged()
{
    // Whoever wants to keep a goal column has to store it after this call, as MoveRows and
    // RestoreTextAside do.
    goalX_.reset();
    client_->CursorMoved();
}

// ---- Requests ------------------------------------------------------------------------

void Editor::SetSelection(IPT anchor, IPT cursor)
{
    anchor_ = std::clamp(anchor, IPT{0}, doc_.Length());
    cursor_ = std::clamp(cursor, IPT{0}, doc_.Length());
    // Typing, and Backspace and Delete without a selection, set the ends without coming through
    // here, so they do not seal the undo history at each key.
    doc_.History().Seal();
    CursorChanged();
}

IPT Editor::ReplaceSelection(std::string_view bytes, EditKind kind)
{
    const auto n = static_cast<IPT>(bytes.size());
    const IPT pos = SelMin();
    IPT inserted;
    if (SelMax() > pos) {
        // The group makes the deletion and the insertion one undo step. A plain insertion needs
        // none and goes to the history with its own kind.
        UndoGroup group(doc_.History());
        doc_.Delete(pos, SelMax() - pos);
        inserted = doc_.Insert(pos, bytes.data(), n, kind);
    } else {
        inserted = doc_.Insert(pos, bytes.data(), n, kind);
    }
    if (inserted < n)
        NotifyOwner(Notice::Overflow, static_cast<std::uint32_t>(n - inserted));
    // DocChanged leaves an end that sits exactly at the insertion in front of it, so the cursor is
    // moved here. It counts the bytes taken: if 3 of 5 went in, it lands at pos + 3 and 2 were
    // reported.
    anchor_ = cursor_ = pos + inserted;
    CursorChanged();
    return inserted;
}

IPT Editor::Import(IPT pos, std::string_view bytes)
{
    const auto n = static_cast<IPT>(bytes.size());
    pos = std::clamp(pos, IPT{0}, doc_.Length());
    // Imports at the end of a text that only imports at its end have built
    // are checked for UTF-8 as they come, while their bytes are in the cache.
    const bool fromStart = doc_.Length() == 0;
    // Worked out before the insertion, which changes the length and clears importedValid_. Any
    // other edit between two imports also clears it, and later imports then go unchecked until the
    // text is empty again.
    const bool streamed = pos == doc_.Length() && (fromStart || importedValid_);
    if (fromStart)
        importCheck_.Reset();
    const IPT inserted = doc_.Insert(pos, bytes.data(), n, EditKind::Import);
    if (streamed && inserted > 0) {
        // Only the bytes the document took are fed, so that the check covers exactly the text and
        // not what the limit refused.
        importCheck_.Feed(bytes.data(), static_cast<std::size_t>(inserted));
        importedValid_ = true; // DocChanged cleared it
    }
    if (inserted < n)
        NotifyOwner(Notice::Overflow, static_cast<std::uint32_t>(n - inserted));
    return inserted;
}

char* Editor::ImportRoom(IPT n)
{
    try {
        return doc_.InsertRoom(n);
    } catch (const std::bad_alloc&) {
        return nullptr; // the import from a buffer of the caller's tells
    }
}

void Editor::DeleteRange(IPT pos, IPT n)
{
    pos = std::clamp(pos, IPT{0}, doc_.Length());
    // The count is cut to what follows pos: in a text of 10 bytes, pos 8 and n 5 delete 2. A
    // negative count deletes nothing.
    doc_.Delete(pos, std::clamp(n, IPT{0}, doc_.Length() - pos));
    SetSelection(pos, pos);
}

void Editor::SetText(std::string_view bytes)
{
    {
        // Spans both the deletion and the insertion. ReplaceSelection finds an empty selection and
        // opens no group of its own.
        UndoGroup group(doc_.History());
        doc_.Delete(0, doc_.Length());
        anchor_ = cursor_ = 0;
        ReplaceSelection(bytes, EditKind::Other);
    }
    const Encoding before = coding_.encoding;
    coding_.encoding = DetectEncoding(doc_);
    lackTold_ = false;
    if (coding_.encoding != before)
        client_->CodingChanged();
    client_->TextReplaced();
    SetSelection(0, 0);
}

void Editor::SetTextAside()
{
    // Allocated before anything is touched, so that running out of memory here leaves the editor
    // as it was.
    auto aside = std::make_unique<AsideText>();
    const IPT removed = doc_.Length();
    doc_.SwapText(aside->doc);
    aside->anchor = anchor_;
    aside->cursor = cursor_;
    aside->goalX = goalX_;
    aside->changed = changed_;
    aside->encoding = coding_.encoding;
    // Drops a text set aside earlier, since only one is held.
    aside_ = std::move(aside);
    anchor_ = cursor_ = 0;
    changed_ = true;
    TextSwapped(removed);
    SetEncoding(Encoding::Utf8);
    // SetEncoding returns early when the encoding was UTF-8 already, so the client is told of the
    // cursor here in any case.
    CursorChanged();
}

bool Editor::RestoreTextAside()
{
    if (!aside_)
        return false;
    // Taken out of aside_ first, so nothing counts as set aside any more. After the swap this
    // local holds the text being given up and frees it on return.
    const std::unique_ptr<AsideText> aside = std::move(aside_);
    const IPT removed = doc_.Length();
    doc_.SwapText(aside->doc);
    anchor_ = aside->anchor;
    cursor_ = aside->cursor;
    changed_ = aside->changed;
    TextSwapped(removed);
    if (coding_.encoding != aside->encoding) {
        coding_.encoding = aside->encoding;
        client_->CodingChanged();
    }
    CursorChanged();
    // Has to follow CursorChanged, which empties the goal column.
    goalX_ = aside->goalX;
    return true;
}

void Editor::ForgetTextAside()
{
    aside_.reset();
}

IPT Editor::ReplaceAll(IPT start, IPT stop, std::string_view find, std::string_view replacement, SearchCase sc)
{
    const ReplaceResult result = doc_.ReplaceAll(start, stop, find, replacement, sc, CaseFoldOf(coding_.encoding));
    if (result.refused > 0)
        NotifyOwner(Notice::Overflow, static_cast<std::uint32_t>(result.refused));
    return result.count;
}

void Editor::BeginUndoGroup()
{
    ++openUndoGroups_;
    doc_.History().BeginGroup();
}

bool Editor::EndUndoGroup()
{
    // Counts only groups opened through BeginUndoGroup, so an unmatched end cannot close an
    // UndoGroup that a method of the editor holds open.
    if (openUndoGroups_ == 0)
        return false;
    --openUndoGroups_;
    doc_.History().EndGroup();
    return true;
}

// ---- Commands ------------------------------------------------------------------------

bool Editor::Execute(Command command, bool extend, std::u32string_view typed)
{
    // The one place where read-only is kept.
    if (command == Command::None || (readOnly_ && ChangesText(command)))
        return false;
    // Tells moves by their place in the enum, so a new move must stand between CharLeft and
    // PageDown. A move counts as done even when the cursor is already at the end of the text.
    if (IsMove(command)) {
        Move(command, extend);
        return true;
    }
    switch (command) {
    case Command::Backspace:
        Backspace();
        break;
    case Command::Delete:
        DeleteForward();
        break;
    case Command::DeleteWordLeft:
    case Command::DeleteWordRight:
        DeleteWord(command);
        break;
    case Command::Newline:
        ReplaceSelection(std::string(doc_.LineEndBytes()), EditKind::Typing);
        break;
    case Command::Tab:
        ReplaceSelection("\t", EditKind::Typing);
        break;
    case Command::Type:
        TypeText(typed);
        break;
    case Command::Undo:
        return Undo();
    case Command::Redo:
        return Redo();
    case Command::Cut:
        // Copies first, because Clear removes the selection. Without a selection neither does
        // anything, and the clipboard keeps its text.
        Copy();
        Clear();
        break;
    case Command::Paste:
        Paste();
        break;
    case Command::Clear:
        Clear();
        break;
    case Command::Copy:
        Copy();
        break;
    case Command::SelectAll:
        SetSelection(0, doc_.Length());
        break;
    case Command::ToggleOverwrite:
        ToggleOverwrite();
        break;
    default:
        break;
    }
    return true;
}

bool Editor::CanExecute(Command command) const
{
    if (command == Command::None || (readOnly_ && ChangesText(command)))
        return false;
    const bool selected = SelMax() > SelMin();
    switch (command) {
    case Command::Undo:
        return doc_.History().CanUndo();
    case Command::Redo:
        return doc_.History().CanRedo();
    case Command::Cut:
    case Command::Copy:
    case Command::Clear:
        return selected;
    case Command::Paste:
        return !clipboard_.Text().empty();
    case Command::SelectAll:
        // False once everything is selected, and also for an empty text, where both ends are 0.
        return SelMin() > 0 || SelMax() < doc_.Length();
    default:
        return true;
    }
}

void Editor::Move(Command command, bool extend)
{
    switch (command) {
    case Command::CharLeft:
        // Without extending, a selection collapses to its near edge instead of moving on by a
        // character: with the ends at 3 and 7, Left goes to 3 and Right to 7, whichever of them is
        // the cursor.
        if (!extend && SelMax() > SelMin())
            MoveTo(SelMin(), false);
        else if (cursor_ > 0)
            MoveTo(CharSteps(doc_, coding_).Before(cursor_), extend);
        break;
    case Command::CharRight:
        if (!extend && SelMax() > SelMin())
            MoveTo(SelMax(), false);
        else if (cursor_ < doc_.Length())
            MoveTo(CharSteps(doc_, coding_).After(cursor_), extend);
        break;
    case Command::WordLeft:
        MoveTo(doc_.WordStartBefore(cursor_), extend);
        break;
    case Command::WordRight:
        MoveTo(doc_.NextWordStart(cursor_), extend);
        break;
    case Command::LineUp:
        MoveRows(-1, extend);
        break;
    case Command::LineDown:
        MoveRows(1, extend);
        break;
    case Command::RowHome:
    case Command::RowEnd: {
        const Layout layout = Rows();
        const RowCursor row = RowCursor::At(layout, cursor_);
        MoveTo(command == Command::RowHome ? row.Current().start : row.LastPos(), extend);
        break;
    }
    case Command::DocHome:
        MoveTo(0, extend);
        break;
    case Command::DocEnd:
        MoveTo(doc_.Length(), extend);
        break;
    case Command::PageUp:
    case Command::PageDown: {
        const int rows = command == Command::PageUp ? -client_->PageRows() : client_->PageRows();
        client_->ScrollRows(rows);
        MoveRows(rows, extend);
        break;
    }
    default:
        break;
    }
}

void Editor::SelectWordAt(IPT pos)
{
    const TextRange word = doc_.WordAt(std::clamp(pos, IPT{0}, doc_.Length()));
    // The word rule goes by bytes: its ends widen to whole characters, so
    // that the marks on a byte outside words ("#" of a keycap, a dash with
    // an accent) go with it, and it with them.
    const CharSteps steps(doc_, coding_);
    IPT start = word.pos;
    IPT end = word.pos + word.length;
    if (start > 0) {
        // If the character before start reaches past it, start lies inside that character. With
        // "#" at byte 0 and its marks in bytes 1 to 6 as one character, a word starting at 1
        // widens to 0.
        const IPT before = steps.Before(start);
        if (steps.After(before) > start)
            start = before;
    }
    // An empty word must not grow to the character before it. For others, max keeps the end from
    // moving back.
    if (end > word.pos)
        end = std::max(end, steps.After(steps.Before(end)));
    SetSelection(start, end);
}

void Editor::SelectLineAt(IPT pos)
{
    const IPT line = doc_.LineFromPosition(std::clamp(pos, IPT{0}, doc_.Length()));
    // The next line's start takes in the line end; the last line has no next one and runs to the
    // end of the text.
    SetSelection(doc_.LineStart(line), line + 1 < doc_.Lines() ? doc_.LineStart(line + 1) : doc_.Length());
}

bool Editor::PasteAt(IPT pos, std::u16string_view text)
{
    // This does not pass through Execute, so read-only is checked here too.
    if (readOnly_)
        return false;
    // Collapses the selection to pos, so that the paste inserts there and does not replace what
    // was selected.
    MoveTo(pos, false);
    InsertPasted(text);
    return true;
}

void Editor::MoveTo(IPT pos, bool extend)
{
    SetSelection(extend ? anchor_ : pos, pos);
}

// Moves the cursor up or down by display rows, keeping to the column of
// the last horizontal move (or edit) before the vertical moves began.
void Editor::MoveRows(int rows, bool extend)
{
    const Layout layout = Rows();
    RowCursor row = RowCursor::At(layout, cursor_);
    const double goal = goalX_ ? *goalX_ : layout.XOf(row.Current(), cursor_);
    row.Move(rows);
    const IPT pos = row.PosAtX(goal);
    SetSelection(extend ? anchor_ : pos, pos);
    // SetSelection has just emptied the goal. Storing it again lets a cursor with goal 10 pass a
    // row 4 wide and return to 10 on the next long one.
    goalX_ = goal;
}

void Editor::Backspace()
{
    if (SelMax() > SelMin()) {
        Clear();
        return;
    }
    if (cursor_ == 0)
        return;
    const IPT pos = CharSteps(doc_, coding_).Before(cursor_);
    doc_.Delete(pos, cursor_ - pos, EditKind::Backspace);
    anchor_ = cursor_ = pos;
    CursorChanged();
}

void Editor::DeleteForward()
{
    if (SelMax() > SelMin()) {
        Clear();
        return;
    }
    if (cursor_ >= doc_.Length())
        return;
    doc_.Delete(cursor_, CharSteps(doc_, coding_).After(cursor_) - cursor_, EditKind::ForwardDelete);
    // The cursor needs no moving, as the removed text began right at it; the client is still told
    // and the goal column dropped.
    CursorChanged();
}

// Ctrl+Backspace and Ctrl+Del: a selection goes as with Backspace and Del;
// otherwise the span a word move would cross, as one undo step.
void Editor::DeleteWord(Command command)
{
    if (SelMax() > SelMin()) {
        Clear();
        return;
    }
    const bool left = command == Command::DeleteWordLeft;
    const IPT from = left ? doc_.WordStartBefore(cursor_) : cursor_;
    const IPT to = left ? cursor_ : doc_.NextWordStart(cursor_);
    // At the start or end of the text the span is empty, and nothing is deleted or sealed.
    if (to > from)
        DeleteRange(from, to - from);
}

void Editor::ToggleOverwrite()
{
    overwrite_ = !overwrite_;
    NotifyOwner(Notice::Overwrite, overwrite_ ? 1 : 0);
}

void Editor::SelectToOverwrite(IPT chars)
{
    if (!overwrite_ || SelMax() > SelMin())
        return;
    // Stopping at the line end keeps it from being overwritten: in "abc" with the cursor at 1,
    // five typed characters replace "bc" and the other three are simply added.
    const IPT lineEnd = doc_.LineEnd(doc_.LineFromPosition(cursor_));
    IPT end = cursor_;
    for (; chars > 0 && end < lineEnd; --chars)
        end = CharSteps(doc_, coding_).After(end);
    // Set directly, without sealing the history or telling the client, because ReplaceSelection
    // follows at once in TypeText.
    anchor_ = end;
}

void Editor::TypeText(std::u32string_view text)
{
    bool lacking = false;
    const std::string bytes = TypedBytes(text, coding_.encoding, &lacking);
    if (!bytes.empty()) {
        // Each typed character takes the place of one character of the line.
        std::u32string typed;
        std::copy_if(text.begin(), text.end(), std::back_inserter(typed), [](char32_t c) { return c >= 0x20 && c != 0x7F; });
        IPT chars = static_cast<IPT>(typed.size());
        // A letter and a combining accent typed together are two code points but one character on
        // screen, so they take the place of one character, not two.
        if (coding_.clusters && !SingleByte(coding_.encoding) && chars > 1) {
            std::vector<std::size_t> ends;
            coding_.clusters(typed, ends);
            chars = static_cast<IPT>(ends.size());
        }
        SelectToOverwrite(chars);
        ReplaceSelection(bytes, EditKind::Typing);
    }
    TellLacking(lacking);
}

bool Editor::Undo()
{
    const auto where = doc_.Undo();
    // Undo selects the span it reports, while Redo puts the cursor behind it. No value means there
    // was no step, and Execute passes that on as false.
    if (where)
        SetSelection(where->pos, where->pos + where->length);
    return where.has_value();
}

bool Editor::Redo()
{
    const auto where = doc_.Redo();
    if (where)
        SetSelection(where->pos + where->length, where->pos + where->length);
    return where.has_value();
}

std::u16string Editor::SelectedText() const
{
    return CopiedText(doc_.Text(SelMin(), SelMax() - SelMin()), coding_.encoding);
}

void Editor::Copy()
{
    // An empty selection must not wipe what the clipboard holds.
    if (SelMax() == SelMin())
        return;
    clipboard_.SetText(SelectedText());
}

void Editor::Paste()
{
    InsertPasted(clipboard_.Text());
}

void Editor::InsertPasted(std::u16string_view text)
{
    bool lacking = false;
    // Pasted lines take the document's own line end, whatever they came with.
    const std::string bytes = WithLineEnds(PastedBytes(text, coding_.encoding, &lacking), doc_.LineEndBytes());
    // Pasting nothing leaves the selection in place instead of deleting it.
    if (!bytes.empty())
        ReplaceSelection(bytes, EditKind::Other);
    TellLacking(lacking);
}

void Editor::Clear()
{
    if (SelMax() > SelMin())
        DeleteRange(SelMin(), SelMax() - SelMin());
}

} // namespace mle
