// The edit control's editor: the text with its selection, the column that
// vertical moves keep to, and every command that keys, messages and the
// mouse ask for. No window and no Qt: whoever shows the text is its client,
// and the clipboard is an interface.
#pragma once

#include "mle/editor/clipboard.h"
#include "mle/editor/commands.h"
#include "mle/editor/rows.h"
#include "mle/editor/textcoding.h"
#include "mle/model/textdoc.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace mle {

// What the editor tells the control's owner, through its client.
enum class Notice {
    Overflow, // data: the bytes beyond the text limit that were refused
    Change, // the text changed; once per request or user action
    Overwrite, // data: 1 when overwrite is on now, 0 when it is off
    CharsLacking, // typing or pasting put "?" for characters the encoding lacks
};

// What the editor needs from whoever shows it. Each call has a default that
// suits an editor nobody shows: one row per line, measured in columns.
class EditorClient {
public:
    virtual ~EditorClient() = default;
    // How wide the characters are shown, and the width rows wrap at (<= 0:
    // no wrapping), in the same units.
    virtual const Widths& CharWidths() const { return Widths::Columns(); }
    virtual double WrapWidth() const { return 0; }
    // How many rows PgUp and PgDn move.
    virtual int PageRows() const { return 1; }
    // Scrolls by rows (down when positive); PgUp and PgDn scroll first and
    // then move the cursor by as many rows.
    virtual void ScrollRows(int /*rows*/) {}
    // The text changed; the selection has already followed.
    virtual void TextChanged(const DocChange& /*change*/) {}
    // The whole text was replaced: show it from its start.
    virtual void TextReplaced() {}
    // The bytes are read in another encoding now: show them afresh.
    virtual void CodingChanged() {}
    // The cursor or the selection moved: bring the cursor into view.
    virtual void CursorMoved() {}
    // A notice for the control's owner.
    virtual void Notify(Notice /*notice*/, std::uint32_t /*data*/) {}
};

class Editor : private DocListener {
public:
    explicit Editor(Clipboard& clipboard);
    ~Editor() override;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // nullptr: nobody shows the editor.
    void SetClient(EditorClient* client);

    // The text, to read: every change goes through the editor, so that the
    // selection, the owner's notices and read-only keep up with it.
    const TextDoc& Doc() const { return doc_; }
    IPT Anchor() const { return anchor_; }
    IPT Cursor() const { return cursor_; }
    IPT SelMin() const { return std::min(anchor_, cursor_); }
    IPT SelMax() const { return std::max(anchor_, cursor_); }

    // How the bytes make characters. A new editor holds a UTF-8 document;
    // SetText and DecideEncoding choose by the bytes (DetectEncoding).
    // SetEncoding re-reads the same bytes: the text, the undo history and
    // the changed flag stay; the selection's ends move to the start of the
    // character of the new encoding that holds them. The view tells where
    // user-perceived characters end.
    const Coding& GetCoding() const { return coding_; }
    // The user-perceived characters in [from, to) (CountClusters), far into
    // a long line from a point counted before. With a budget in bytes, -1
    // when more than that is left to count (CharCountMarks::Count).
    IPT CountCharacters(IPT from, IPT to, IPT budget = -1) const
    {
        return countMarks_.Count(doc_, from, to, coding_, budget);
    }
    Encoding GetEncoding() const { return coding_.encoding; }
    void SetEncoding(Encoding encoding);
    Encoding DecideEncoding();
    void SetClusters(ClusterEnds clusters) { coding_.clusters = clusters; }
    // The display rows of the client, stepping over characters.
    Layout Rows() const;

    // Read-only refuses every command that would change the text; requests
    // of the program (below) still change it.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    bool Changed() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }
    // Overwrite: a typed character takes the place of the one after the
    // cursor, except at a line end. Insert toggles it; the owner hears
    // Notice::Overwrite with the new state.
    bool Overwrite() const { return overwrite_; }

    // ---- Requests of the program. Bytes beyond the text limit are refused
    // and reported with Notice::Overflow.
    // Both ends are kept inside the text; the cursor is brought into view.
    void SetSelection(IPT anchor, IPT cursor);
    // Replaces the selection; the cursor ends up behind the new bytes.
    IPT ReplaceSelection(std::string_view bytes, EditKind kind = EditKind::Other);
    // Inserts at pos; the selection keeps to its text.
    IPT Import(IPT pos, std::string_view bytes);
    // Room for the next import's n bytes in the text's own storage, so that
    // a file can be read straight into it; nullptr when there is none.
    char* ImportRoom(IPT n);
    // Deletes [pos, pos + n); the cursor goes to pos.
    void DeleteRange(IPT pos, IPT n);
    // Replaces the whole text (one undo step); the cursor goes to the start.
    void SetText(std::string_view bytes);
    // Replaces every match in [start, stop) (TextDoc::ReplaceAll) as one undo
    // step; the selection keeps to its text. Returns how many there were; a
    // result beyond the text limit replaces nothing and is reported.
    IPT ReplaceAll(IPT start, IPT stop, std::string_view find, std::string_view replacement, SearchCase sc);
    // The first match in [start, stop) (TextDoc::FindMatch), case ignored
    // as the encoding folds it; pos -1 if none.
    TextRange Find(IPT start, IPT stop, std::string_view find, SearchCase sc) const
    {
        return doc_.FindMatch(start, stop, find, sc, CaseFoldOf(coding_.encoding));
    }
    // The text may grow up to limit bytes; text already beyond it stays.
    void SetLimit(IPT limit) { doc_.SetLimit(limit); }
    // Forgets every step that could be undone or redone: a new document
    // never brings back the text of the one before.
    void ResetUndo() { doc_.History().Clear(); }
    // Sets the text aside with its undo history, selection, changed state
    // and encoding, and holds an empty text as a new editor does; nothing is
    // copied. RestoreTextAside brings it all back as it was, in place of what
    // the editor holds then (false when nothing is aside). Any change of the
    // text forgets what was set aside, which could only come back over that
    // change; so does ForgetTextAside, and a second SetTextAside.
    void SetTextAside();
    bool RestoreTextAside();
    void ForgetTextAside();
    // Every change of the text from now on is told to recorder (nullptr: none).
    void SetRecorder(EditRecorder* recorder) { doc_.SetRecorder(recorder); }
    // The changes between BeginUndoGroup and the matching EndUndoGroup are
    // one undo step; pairs nest. An end without a begin does nothing and
    // returns false.
    void BeginUndoGroup();
    bool EndUndoGroup();

    // ---- What the user does: keys, the Edit menu's messages, typing and
    // the mouse. Returns false when the command was refused (read-only) or,
    // for Undo and Redo, found nothing to do.
    bool Execute(Command command, bool extend = false, std::u32string_view typed = {});
    // Whether the command would act now: an edit the control allows, with
    // something to act on (a selection, a step to undo, text to paste).
    bool CanExecute(Command command) const;
    // Typed characters go in as bytes of the document's encoding; control
    // characters are dropped.
    bool Type(std::u32string_view text) { return Execute(Command::Type, false, text); }
    // A click puts the cursor at pos (Shift: extends the selection); a drag
    // extends it. Like every horizontal move, they set the goal column.
    void Click(IPT pos, bool extend) { MoveTo(pos, extend); }
    void DragTo(IPT pos) { MoveTo(pos, true); }
    // A double click selects the word at pos; a triple click its line with
    // the line end.
    void SelectWordAt(IPT pos);
    void SelectLineAt(IPT pos);
    // Pastes text (of another clipboard than the editor's, such as the
    // primary selection) at pos, as one undo step; the cursor ends behind it.
    // False when read-only.
    bool PasteAt(IPT pos, std::u16string_view text);
    // The selected text, as Copy gives it to the clipboard.
    std::u16string SelectedText() const;

    // Runs f, a request or a user action, and then tells the owner once
    // (Notice::Change) if the text changed; nested calls tell nothing themselves.
    template <class F>
    auto Notifying(F&& f)
    {
        struct Scope {
            Editor* editor;
            unsigned before;
            ~Scope()
            {
                if (--editor->noticeDepth_ == 0 && editor->changes_ != before)
                    editor->NotifyOwner(Notice::Change, 0);
            }
        } scope{this, changes_};
        ++noticeDepth_;
        return f();
    }
    void NotifyOwner(Notice notice, std::uint32_t data) { client_->Notify(notice, data); }

private:
    void DocChanged(const DocChange& change) override;
    void Move(Command move, bool extend);
    // A horizontal move: where it ends is the column later vertical moves
    // keep to.
    void MoveTo(IPT pos, bool extend);
    void MoveRows(int rows, bool extend);
    void Backspace();
    void DeleteForward();
    void DeleteWord(Command command);
    void ToggleOverwrite();
    // In overwrite mode, selects up to `chars` characters after the cursor
    // on its line, for typing to replace.
    void SelectToOverwrite(IPT chars);
    void TypeText(std::u32string_view text);
    // Tells the owner (Notice::CharsLacking) the first time since the encoding
    // was set that typing or pasting put "?" for characters it lacks.
    void TellLacking(bool lacking);
    bool Undo();
    bool Redo();
    void Copy();
    void Paste();
    void InsertPasted(std::u16string_view text);
    void Clear();
    void CursorChanged();
    // The text was traded for another whole: the client shows it afresh.
    void TextSwapped(IPT removed);

    Clipboard& clipboard_;
    EditorClient* client_;
    TextDoc doc_;
    Coding coding_;
    mutable XMarks xMarks_; // of the long rows measured last
    mutable WrapMarks wrapMarks_; // of the long lines wrapped last
    mutable CharCountMarks countMarks_; // of the line counted last
    IPT anchor_ = 0;
    IPT cursor_ = 0;
    // x of the column vertical moves keep to; empty after any other move or
    // edit, when the cursor's own column is the goal.
    std::optional<double> goalX_;
    bool readOnly_ = false;
    bool changed_ = false;
    bool overwrite_ = false;
    bool lackTold_ = false;
    // What imports at the end of the text fed importCheck_ is the whole text.
    bool importedValid_ = false;
    Utf8Stream importCheck_;
    unsigned changes_ = 0;
    int noticeDepth_ = 0;
    int openUndoGroups_ = 0;
    struct AsideText;
    std::unique_ptr<AsideText> aside_;
};

} // namespace mle
