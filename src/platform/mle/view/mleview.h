// The edit control's widget: shows the editor's text and maps keys, typing,
// the mouse and the wheel to editor calls. It keeps what is a matter of
// showing only: the scroll position, wrapping, the font and the row cache.
// The editor is the control's instance data (mleclass.cpp) and outlives it.
#pragma once

#include "mle/editor/editor.h"
#include "mle/view/mlepaint.h"
#include "mle/view/rowcache.h"
#include "pmfont.h"
#include "pmmle.h"

#include <QAbstractScrollArea>
#include <functional>
#include <optional>

class MleView : public QAbstractScrollArea, private mle::EditorClient {
    Q_OBJECT

public:
    // hwnd may be NULLHANDLE (a view without a window: no owner to notify).
    // Of the style, the view takes what is a matter of showing.
    MleView(HWND hwnd, mle::Editor& editor, ULONG style, QWidget* parent = nullptr);
    ~MleView() override;

    mle::Editor& GetEditor() { return editor_; }
    const mle::Editor& GetEditor() const { return editor_; }

    bool Wrap() const { return wrap_; }
    void SetWrap(bool on);
    // The offset of the first row shown; showing the line holding pos first.
    IPT FirstChar() const;
    void SetFirstChar(IPT pos);
    // Where the text is shown from, to come back to with ReturnTo.
    struct ScrollPlace {
        IPT topLine = 0;
        IPT topOffset = 0; // where the top row starts in its line
        qreal xOffset = 0;
    };
    ScrollPlace Place() const { return {topLine_, topOffset_, xOffset_}; }
    void ReturnTo(const ScrollPlace& place);
    void SetFattrs(const FATTRS& attrs);
    FATTRS QueryFattrs() const;

    // Paints the visible rows into area of any painter, also without a
    // shown window.
    void PaintTo(QPainter& painter, const QRect& area, const QRect& dirty = QRect()) const;
    const mle::Metrics& GetMetrics() const { return metrics_; }
    // Repaints every row afresh.
    void RepaintAll();
    IPT TopLine() const { return topLine_; }
    // A selection the user made (keys, mouse, a menu) becomes the primary selection.
    void OfferSelection();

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
    // What the editor asks of its view.
    const mle::Widths& CharWidths() const override { return metrics_.widths; }
    double WrapWidth() const override;
    int PageRows() const override { return FullRows(); }
    void ScrollRows(int rows) override;
    void TextChanged(const mle::DocChange& change) override;
    void TextReplaced() override;
    void CodingChanged() override;
    void CursorMoved() override { EnsureCursorVisible(); }
    void Notify(mle::Notice notice, std::uint32_t data) override;

    mle::Layout MakeLayout() const { return editor_.Rows(); }
    // The row shown at the top.
    mle::RowCursor TopRow(const mle::Layout& layout) const;
    void SetTopRow(const mle::RowCursor& row);
    QRect TextArea() const;
    int FullRows() const;
    void EnsureCursorVisible();
    // Scrolls so that the cursor's row is the last one shown, unless it is
    // shown already.
    void ScrollToCursorRow(const mle::Layout& layout, const mle::RowCursor& cursor);
    void UpdateScrollBars();
    void ScheduleScrollBars();
    // Asks for a repaint of the rows of lines [first, last] (all when wrapping).
    void UpdateLines(IPT first, IPT last);
    // Asks for a repaint of a part of the viewport; the rows there are
    // painted afresh, not copied from the row cache.
    void Repaint(const QRect& rect);
    // Repaints what a new scroll position, cursor or selection needs.
    void UpdateShown();
    IPT PosAtPoint(QPointF point) const;
    // Runs a user action, telling the owner of a change; false when the
    // editor refused it.
    bool UserAction(const std::function<bool()>& action);
    // The user's edit was refused (read-only): the same alarm for every way in.
    void Refuse();
    // Asks the owner for the context menu at a point of the viewport.
    void AskForContextMenu(QPoint atViewport, bool fromKeyboard);
    // A press right after a double click, close to it.
    bool IsTripleClick(const QMouseEvent& press) const;

    HWND hwnd_;
    mle::Editor& editor_;
    mle::Metrics metrics_;
    std::optional<FATTRS> fattrs_;
    IPT topLine_ = 0;
    IPT topOffset_ = 0; // where the top row starts in the top line
    qreal xOffset_ = 0;
    int wheelRemainder_ = 0;
    bool wrap_ = false;
    bool dragging_ = false;
    // The last double click, for telling a triple click.
    std::optional<QPointF> doubleClickAt_;
    quint64 doubleClickTime_ = 0;
    bool settingScrollBars_ = false;
    bool scrollBarsPending_ = false;
    bool ensurePending_ = false; // scroll to the cursor once shown and updating
    IPT lines_ = 1; // line count at the last change
    mle::RowCache rowCache_;
    // What was last asked to be shown, to repaint only what differs.
    IPT shownTop_ = -1;
    IPT shownOffset_ = 0;
    qreal shownX_ = 0;
    bool shownWrap_ = false;
    IPT shownAnchor_ = 0;
    IPT shownCursor_ = 0;
};
