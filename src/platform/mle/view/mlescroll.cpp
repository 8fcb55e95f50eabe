// The edit control's scroll position: the top row, the horizontal offset,
// the scroll bars, the wheel, and keeping the cursor in sight.
#include "mle/view/mleview.h"

#include "mle/view/bidirow.h"

#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

namespace {

constexpr IPT kMeasureBytes = 4096; // of a row, for the horizontal scroll range

} // namespace

void MleView::ScrollRows(int rows)
{
    ensurePending_ = false;
    const mle::Layout layout = MakeLayout();
    mle::RowCursor top = TopRow(layout);
    top.Move(rows);
    SetTopRow(top);
    UpdateScrollBars();
    UpdateShown();
}

IPT MleView::FirstChar() const
{
    const mle::Layout layout = MakeLayout();
    return TopRow(layout).Current().start;
}

mle::RowCursor MleView::TopRow(const mle::Layout& layout) const
{
    const mle::TextDoc& doc = editor_.Doc();
    const IPT line = std::clamp<IPT>(topLine_, 0, doc.Lines() - 1);
    if (!wrap_ || topOffset_ <= 0)
        return mle::RowCursor(layout, line);
    // The row that shows where the top row started (an edit may have moved it).
    return mle::RowCursor::At(layout, std::min(doc.LineStart(line) + topOffset_, doc.LineEnd(line)));
}

void MleView::SetTopRow(const mle::RowCursor& row)
{
    topLine_ = row.Line();
    topOffset_ = row.Current().start - editor_.Doc().LineStart(topLine_);
}

void MleView::SetFirstChar(IPT pos)
{
    const mle::TextDoc& doc = editor_.Doc();
    ensurePending_ = false;
    topLine_ = doc.LineFromPosition(std::clamp(pos, IPT{0}, doc.Length()));
    topOffset_ = 0;
    UpdateScrollBars();
    UpdateShown();
}

void MleView::ReturnTo(const ScrollPlace& place)
{
    ensurePending_ = false;
    const mle::TextDoc& doc = editor_.Doc();
    // TopRow keeps the start inside its line, which may be shorter now.
    topLine_ = std::clamp<IPT>(place.topLine, 0, doc.Lines() - 1);
    topOffset_ = place.topOffset;
    xOffset_ = wrap_ ? 0 : place.xOffset;
    UpdateScrollBars();
    UpdateShown();
}

void MleView::EnsureCursorVisible()
{
    // While hidden or not updating (a clean-up selecting and deleting tag
    // after tag) scrolling waits: finding the cursor's column costs as much
    // as its line is long.
    if (!isVisible() || !updatesEnabled()) {
        ensurePending_ = true;
        return;
    }
    ensurePending_ = false;
    const mle::Layout layout = MakeLayout();
    const IPT cursor = editor_.Cursor();
    const mle::RowCursor row = mle::RowCursor::At(layout, cursor);
    if (row.Line() < topLine_ ||
        (row.Line() == topLine_ && row.Current().start < editor_.Doc().LineStart(topLine_) + topOffset_)) {
        SetTopRow(row);
    } else if (!wrap_) {
        if (row.Line() >= topLine_ + FullRows())
            topLine_ = row.Line() - FullRows() + 1;
        topOffset_ = 0;
    } else {
        ScrollToCursorRow(layout, row);
    }
    if (!wrap_) {
        const qreal x = mle::CursorX(layout, metrics_, row.Current(), cursor);
        const qreal width = TextArea().width();
        if (x < xOffset_)
            xOffset_ = std::max<qreal>(0, x - width / 3);
        else if (x > xOffset_ + width - 4)
            xOffset_ = x - width * 2 / 3;
    } else {
        xOffset_ = 0;
    }
    // Many requests in a row (a clean-up selecting and deleting each tag)
    // set the scroll bars once, afterwards.
    ScheduleScrollBars();
    UpdateShown();
}

void MleView::ScrollToCursorRow(const mle::Layout& layout, const mle::RowCursor& cursor)
{
    const int rows = FullRows();
    // Shown when fewer than `rows` rows lie between the top row and the cursor's.
    mle::RowCursor row = TopRow(layout);
    for (int count = 0; count < rows; ++count) {
        if (row == cursor)
            return;
        if (!row.Next())
            break;
    }
    mle::RowCursor top = cursor;
    top.Move(-(rows - 1));
    SetTopRow(top);
}

void MleView::UpdateLines(IPT first, IPT last)
{
    if (wrap_) {
        RepaintAll();
        return;
    }
    const int lh = metrics_.lineHeight;
    const qint64 top = static_cast<qint64>(std::max(first, topLine_) - topLine_) * lh;
    const qint64 bottom = static_cast<qint64>(std::min<IPT>(last, topLine_ + FullRows() + 1) - topLine_ + 1) * lh;
    if (bottom > top)
        Repaint(QRect(0, static_cast<int>(top), viewport()->width(), static_cast<int>(bottom - top)));
}

void MleView::UpdateShown()
{
    const IPT anchor = editor_.Anchor();
    const IPT cursor = editor_.Cursor();
    const bool sameView = topOffset_ == shownOffset_ && xOffset_ == shownX_ && wrap_ == shownWrap_;
    if (sameView && !wrap_ && topLine_ != shownTop_ && shownTop_ >= 0 &&
        std::abs(static_cast<qint64>(topLine_) - shownTop_) < rowCache_.Rows() - 1) {
        // Scrolled by a few lines: the rows still shown move in the cache.
        rowCache_.Shift(static_cast<int>(topLine_ - shownTop_), metrics_.lineHeight);
        viewport()->update();
        shownTop_ = topLine_;
    }
    if (!sameView || topLine_ != shownTop_) {
        RepaintAll();
    } else if (anchor != shownAnchor_ || cursor != shownCursor_) {
        const mle::TextDoc& doc = editor_.Doc();
        const IPT length = doc.Length();
        const IPT low = std::min({anchor, cursor, std::min(shownAnchor_, length), std::min(shownCursor_, length)});
        const IPT high = std::max({anchor, cursor, std::min(shownAnchor_, length), std::min(shownCursor_, length)});
        UpdateLines(doc.LineFromPosition(low), doc.LineFromPosition(high));
    }
    shownTop_ = topLine_;
    shownOffset_ = topOffset_;
    shownX_ = xOffset_;
    shownWrap_ = wrap_;
    shownAnchor_ = anchor;
    shownCursor_ = cursor;
}

void MleView::ScheduleScrollBars()
{
    if (scrollBarsPending_)
        return;
    scrollBarsPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (scrollBarsPending_)
            UpdateScrollBars();
    });
}

void MleView::UpdateScrollBars()
{
    const mle::TextDoc& doc = editor_.Doc();
    scrollBarsPending_ = false;
    topLine_ = std::clamp<IPT>(topLine_, 0, doc.Lines() - 1);
    settingScrollBars_ = true;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, doc.Lines() - 1);
    v->setPageStep(FullRows());
    v->setSingleStep(1);
    v->setValue(topLine_);
    QScrollBar* h = horizontalScrollBar();
    if (wrap_) {
        h->setRange(0, 0);
    } else {
        // The widest row on screen decides: measuring the whole document
        // would cost as much as the document.
        const mle::Layout layout = MakeLayout();
        qreal widest = 0;
        mle::RowCursor row(layout, topLine_);
        for (int i = 0; i <= FullRows(); ++i) {
            widest = std::max(widest, layout.RowWidth(row.Current(), kMeasureBytes));
            if (!row.Next())
                break;
        }
        const int width = TextArea().width();
        h->setRange(0, std::max(static_cast<int>(xOffset_), static_cast<int>(widest) + 8 - width));
        h->setPageStep(std::max(1, width));
        h->setSingleStep(std::max(1, static_cast<int>(metrics_.widths.advance['m'])));
        h->setValue(static_cast<int>(xOffset_));
    }
    settingScrollBars_ = false;
}

void MleView::scrollContentsBy(int, int)
{
    if (settingScrollBars_)
        return;
    ensurePending_ = false;
    if (verticalScrollBar()->value() != topLine_) {
        topLine_ = verticalScrollBar()->value();
        topOffset_ = 0;
    }
    if (!wrap_)
        xOffset_ = horizontalScrollBar()->value();
    UpdateShown();
}

void MleView::SetWrap(bool on)
{
    if (wrap_ == on)
        return;
    wrap_ = on;
    topOffset_ = 0;
    xOffset_ = 0;
    EnsureCursorVisible();
}

void MleView::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier)) {
        if (!wrap_) {
            const int d = delta.x() != 0 ? delta.x() : delta.y();
            xOffset_ = std::max<qreal>(0, xOffset_ - d / 120.0 * 8 * metrics_.widths.advance['m']);
            UpdateScrollBars();
            RepaintAll();
        }
    } else {
        // Three rows a notch; fine-grained wheels add up.
        wheelRemainder_ += delta.y();
        const int rows = -(wheelRemainder_ / 40);
        wheelRemainder_ %= 40;
        if (rows != 0)
            ScrollRows(rows);
    }
    event->accept();
}
