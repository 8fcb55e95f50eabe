// The edit control's widget: holds the text, the selection and the scroll
// position, turns keys and the mouse into edits and moves, and paints the
// visible rows. The control's messages (mleclass.cpp) drive it as well.
#pragma once

#include "mle/model/textdoc.h"
#include "mle/view/mlekeys.h"
#include "mle/view/mlelayout.h"
#include "pmfont.h"
#include "pmmle.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <optional>
#include <string_view>
#include <vector>

class MleView : public QAbstractScrollArea, private mle::DocListener {
    Q_OBJECT

public:
    // hwnd may be NULLHANDLE (a view without a window: no owner to notify).
    MleView(HWND hwnd, ULONG style, QWidget* parent = nullptr);
    ~MleView() override;

    mle::TextDoc& Doc() { return doc_; }
    const mle::TextDoc& Doc() const { return doc_; }

    IPT Anchor() const { return anchor_; }
    IPT Cursor() const { return cursor_; }
    IPT SelMin() const { return std::min(anchor_, cursor_); }
    IPT SelMax() const { return std::max(anchor_, cursor_); }
    // Both ends are kept inside the text; the cursor is scrolled into view.
    void SetSelection(IPT anchor, IPT cursor);

    // Edits as requests and keys make them. Bytes beyond the text limit are
    // refused and reported to the owner with MLN_OVERFLOW.
    // Replaces the selection; the cursor ends up behind the new bytes.
    IPT ReplaceSelection(std::string_view bytes, mle::EditKind kind);
    // Inserts at pos; the selection keeps to its text.
    IPT Import(IPT pos, std::string_view bytes);
    // Deletes [pos, pos + n); the cursor goes to pos.
    void DeleteRange(IPT pos, IPT n);
    // Replaces the whole text (one undo step); the cursor goes to the start.
    void SetText(std::string_view bytes);
    bool Undo();
    bool Redo();
    void Cut();
    void Copy();
    void Paste();
    void Clear();
    void SelectAll() { SetSelection(0, doc_.Length()); }
    // Runs a command of the key table. Commands the Edit menu has as well
    // go through the window's procedure as its message.
    void Execute(mle::Command command, bool extend);

    bool Wrap() const { return wrap_; }
    void SetWrap(bool on);
    // The offset of the first line shown; showing the line holding pos first.
    IPT FirstChar() const;
    void SetFirstChar(IPT pos);
    void SetFattrs(const FATTRS& attrs);
    FATTRS QueryFattrs() const;
    bool Changed() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }

    // Runs f, a request or a user action, and then tells the owner once
    // (MLN_CHANGE) if the text changed; nested calls tell nothing themselves.
    template <class F>
    auto Notifying(F&& f)
    {
        struct Scope {
            MleView* view;
            unsigned before;
            ~Scope()
            {
                if (--view->noticeDepth_ == 0 && view->changes_ != before)
                    view->NotifyOwner(MLN_CHANGE, 0);
            }
        } scope{this, changes_};
        ++noticeDepth_;
        return f();
    }
    void NotifyOwner(USHORT code, ULONG data);
    // Counts the text's changes (for tests and for Notifying).
    unsigned ChangeCount() const { return changes_; }

    // Paints the visible rows into area of any painter, also without a
    // shown window.
    void PaintTo(QPainter& painter, const QRect& area, const QRect& dirty = QRect()) const;
    const mle::Metrics& GetMetrics() const { return metrics_; }
    // Repaints every row afresh.
    void RepaintAll();
    IPT TopLine() const { return topLine_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void DocChanged(const mle::DocChange& change) override;
    mle::Layout MakeLayout() const;
    QRect TextArea() const;
    int FullRows() const;
    void MoveTo(IPT pos, bool extend);
    void MoveRows(int rows, bool extend);
    void ScrollRows(int rows);
    void EnsureCursorVisible();
    void UpdateScrollBars();
    void ScheduleScrollBars();
    // Asks for a repaint of the rows of lines [first, last] (all when wrapping).
    void UpdateLines(IPT first, IPT last);
    // Asks for a repaint of a part of the viewport; the rows there are
    // painted afresh, not copied from the row cache.
    void Repaint(const QRect& rect);
    void ShiftRows(IPT lines);
    // Repaints what a new scroll position, cursor or selection needs.
    void UpdateShown();
    IPT PosAtPoint(QPointF point) const;
    void TypeText(const QString& text);
    void Backspace();
    void DeleteForward();

    HWND hwnd_;
    mle::TextDoc doc_;
    mle::Metrics metrics_;
    std::optional<FATTRS> fattrs_;
    IPT anchor_ = 0;
    IPT cursor_ = 0;
    IPT topLine_ = 0;
    int topRow_ = 0;
    qreal xOffset_ = 0;
    qreal goalX_ = -1;
    int wheelRemainder_ = 0;
    bool wrap_ = false;
    bool readOnly_ = false;
    bool changed_ = false;
    bool dragging_ = false;
    bool settingScrollBars_ = false;
    bool scrollBarsPending_ = false;
    bool ensurePending_ = false; // scroll to the cursor once shown and updating
    unsigned changes_ = 0;
    int noticeDepth_ = 0;
    IPT lines_ = 1; // line count at the last change
    QImage rowCache_; // the viewport as last painted
    std::vector<bool> rowPainted_; // per row of the viewport: still right in rowCache_
    // What was last asked to be shown, to repaint only what differs.
    IPT shownTop_ = -1;
    int shownRow_ = 0;
    qreal shownX_ = 0;
    bool shownWrap_ = false;
    IPT shownAnchor_ = 0;
    IPT shownCursor_ = 0;

public:
    // The buffer MLM_SETIMPORTEXPORT registered.
    char* ioBuffer = nullptr;
    ULONG ioSize = 0;
    // Undo groups MLM_BEGINUNDOGROUP opened and no MLM_ENDUNDOGROUP closed.
    int openUndoGroups = 0;
};
