// The edit control's mouse: clicks, drags and multiple clicks that select,
// the middle button's paste, the context menu's button, and what is dropped.
#include "mle/view/mleview.h"

#include "mle/view/bidirow.h"
#include "mle/view/mleclipboard.h"
#include "qt/dragbridge.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <cmath>

// Above the view, the answer comes from the first row of the top line; below the last row, it is
// the end of the text.
IPT MleView::PosAtPoint(QPointF point) const
{
    const mle::Layout layout = MakeLayout();
    // Rounds down, not towards zero: with rows 16 high, y = -5 gives -1, where a plain cast would
    // give 0, the top row.
    const int rowsDown = static_cast<int>(std::floor(point.y() / metrics_.lineHeight));
    mle::RowCursor row = rowsDown < 0 ? mle::RowCursor(layout, topLine_) : TopRow(layout);
    // Move returns how many rows it went; fewer than asked means the text ended first.
    if (rowsDown > 0 && row.Move(rowsDown) < rowsDown)
        return editor_.Doc().Length(); // below the last row
    // Undoes the margin and the horizontal scroll: with a margin of 2 and an offset of 100, a
    // point at 50 is x = 148 in the row.
    const qreal x = point.x() - TextArea().left() + xOffset_;
    if (const auto bidi = mle::BidiRow::Of(layout, metrics_, row.Current(), x, x)) {
        const IPT pos = bidi->PosAtX(x);
        return pos == row.Current().end ? row.LastPos() : pos;
    }
    return row.PosAtX(x);
}

void MleView::mousePressEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        setFocus(Qt::MouseFocusReason);
        // Qt reports a third click as an ordinary press, so it is recognised here. Forgetting the
        // double click makes a fourth press a plain click again.
        if (IsTripleClick(*event)) {
            doubleClickAt_.reset();
            editor_.SelectLineAt(PosAtPoint(event->position()));
            // Offered now, since dragging_ stays false and the release won't do it.
            OfferSelection();
            return;
        }
        editor_.Click(PosAtPoint(event->position()), (event->modifiers() & Qt::ShiftModifier) != 0);
        dragging_ = true;
        break;
    case Qt::MiddleButton: {
        // Pastes the primary selection where the click is; the clipboard stays.
        setFocus(Qt::MouseFocusReason);
        const std::u16string text = mle::SystemPrimarySelection().Text();
        if (text.empty())
            break;
        // False means the editor declined; an exception has already beeped inside UserAction,
        // which then returns true.
        if (!UserAction([&] { return editor_.PasteAt(PosAtPoint(event->position()), text); }))
            Refuse();
        break;
    }
    case Qt::RightButton:
        setFocus(Qt::MouseFocusReason);
        AskForContextMenu(event->position().toPoint(), false);
        break;
    default:
        break;
    }
}

bool MleView::IsTripleClick(const QMouseEvent& press) const
{
    if (!doubleClickAt_)
        return false;
    const QPointF d = press.position() - *doubleClickAt_;
    const int near = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    // Timestamps are unsigned: the first test keeps the subtraction from wrapping round.
    return press.timestamp() >= doubleClickTime_ &&
           press.timestamp() - doubleClickTime_ <= static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
           std::abs(d.x()) <= near && std::abs(d.y()) <= near;
}

void MleView::mouseMoveEvent(QMouseEvent* event)
{
    // After a double or triple click dragging_ is false, so moving with the button held leaves the
    // word or line selected.
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        editor_.DragTo(PosAtPoint(event->position()));
}

void MleView::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging_ && event->button() == Qt::LeftButton)
        OfferSelection();
    dragging_ = false;
}

void MleView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    editor_.SelectWordAt(PosAtPoint(event->position()));
    OfferSelection();
    // Place and time are kept for IsTripleClick to compare the next press with.
    doubleClickAt_ = event->position();
    doubleClickTime_ = event->timestamp();
    dragging_ = false;
}

// ---- Drag and drop ------------------------------------------------------------------

void MleView::dragEnterEvent(QDragEnterEvent* event)
{
    // Without a window, or when DeliverDragOver returns false, the drag is ignored.
    if (hwnd_ && DeliverDragOver(hwnd_, event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MleView::dragMoveEvent(QDragMoveEvent* event)
{
    if (hwnd_ && DeliverDragOver(hwnd_, event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MleView::dropEvent(QDropEvent* event)
{
    if (hwnd_)
        DeliverDrop(hwnd_, event);
}
