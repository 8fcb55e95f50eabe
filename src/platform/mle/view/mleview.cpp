// The edit control's widget: scrolling, painting through the row cache, and
// Qt's events turned into editor calls.
#include "mle/view/mleview.h"

#include "mle/view/bidirow.h"
#include "mle/view/mleclipboard.h"
#include "qt/clusters.h"
#include "mle/view/mlekeys.h"
#include "pmwin.h"
#include "qt/dragbridge.h"
#include "qt/fontattrs.h"
#include "qt/windowinternals.h"

#include <QApplication>
#include <QBackingStore>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <cmath>

using mle::Command;

namespace {

constexpr int kMargin = 2; // pixels left of the text
constexpr IPT kMeasureBytes = 4096; // of a row, for the horizontal scroll range

} // namespace

MleView::MleView(HWND hwnd, mle::Editor& editor, ULONG style, QWidget* parent)
    : QAbstractScrollArea(parent), hwnd_(hwnd), editor_(editor)
{
    editor_.SetClient(this);
    editor_.SetClusters(&mle::GraphemeEnds);
    wrap_ = (style & MLS_WORDWRAP) != 0;
    setFrameShape((style & MLS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    setVerticalScrollBarPolicy((style & MLS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy((style & MLS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // The right button comes as a press, like the others; the owner makes the menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    // Painting covers every pixel of the viewport: nothing needs drawing under it.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setKerning(false);
    setFont(font);
    metrics_ = mle::Metrics::FromFont(this->font(), mle::NumberOf(editor_.GetEncoding()));
    UpdateScrollBars();
}

MleView::~MleView()
{
    mle::SystemPrimarySelection().Forget(editor_);
    editor_.SetClient(nullptr);
}

// ---- What the editor asks of its view ----------------------------------------------

double MleView::WrapWidth() const
{
    return wrap_ ? std::max(8, TextArea().width() - 2) : 0;
}

void MleView::TextChanged(const mle::DocChange& c)
{
    const mle::TextDoc& doc = editor_.Doc();
    if (topLine_ >= doc.Lines()) {
        topLine_ = doc.Lines() - 1;
        topOffset_ = 0;
    } else if (topOffset_ > 0) {
        // The top row keeps to its text, as the cursor does.
        const IPT top = doc.LineStart(topLine_) + topOffset_;
        if (c.pos < top && c.pos >= doc.LineStart(topLine_))
            topOffset_ = top >= c.pos + c.removed ? topOffset_ + c.added - c.removed : c.pos - doc.LineStart(topLine_);
    }
    ScheduleScrollBars();
    // An edit repaints every line its new bytes lie on (a replace-all or an
    // undo of many spans reports one change from its first span to its
    // last); one that adds or removes lines moves everything below it; one
    // below the screen (the chunks of a load) shows nowhere.
    const IPT bottom = topLine_ + FullRows() + 1;
    if (bottom >= doc.Lines() || c.pos <= doc.LineStart(bottom)) {
        const IPT first = doc.LineFromPosition(std::min(c.pos, doc.Length()));
        const IPT last = doc.LineFromPosition(std::min(c.pos + c.added, doc.Length()));
        UpdateLines(first, doc.Lines() == lines_ ? last : bottom);
    }
    lines_ = doc.Lines();
}

void MleView::TextReplaced()
{
    topLine_ = 0;
    topOffset_ = 0;
    xOffset_ = 0;
}

void MleView::CodingChanged()
{
    // The bytes have other glyphs and widths now.
    metrics_.UsePage(mle::NumberOf(editor_.GetEncoding()));
    rowCache_.Reset();
    ScheduleScrollBars();
    RepaintAll();
}

// The control's notification code of an editor's notice.
static USHORT NotificationCode(mle::Notice notice)
{
    switch (notice) {
    case mle::Notice::Overflow: return MLN_OVERFLOW;
    case mle::Notice::Change: return MLN_CHANGE;
    case mle::Notice::Overwrite: return MLN_OVERWRITE;
    case mle::Notice::CharsLacking: return MLN_CHARSLACKING;
    }
    return 0;
}

void MleView::Notify(mle::Notice notice, std::uint32_t data)
{
    if (hwnd_ && hwnd_->owner)
        WinSendMsg(hwnd_->owner, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(hwnd_->id), NotificationCode(notice)),
                   MPFROMLONG(data));
}

// ---- Scrolling -------------------------------------------------------------------

QRect MleView::TextArea() const
{
    return viewport()->rect().adjusted(kMargin, 0, 0, 0);
}

int MleView::FullRows() const
{
    return std::max(1, viewport()->height() / metrics_.lineHeight);
}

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

// ---- Font ------------------------------------------------------------------------

void MleView::SetFattrs(const FATTRS& attrs)
{
    setFont(FontFromFattrs(attrs, font()));
    fattrs_ = attrs;
}

FATTRS MleView::QueryFattrs() const
{
    return fattrs_ ? *fattrs_ : FattrsFromFont(font());
}

void MleView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        metrics_ = mle::Metrics::FromFont(font(), mle::NumberOf(editor_.GetEncoding()));
        rowCache_.Reset(); // rows have a new height
        EnsureCursorVisible();
        RepaintAll();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        RepaintAll();
    QAbstractScrollArea::changeEvent(event);
}

// ---- Painting ----------------------------------------------------------------------

void MleView::PaintTo(QPainter& painter, const QRect& area, const QRect& dirty) const
{
    const mle::Layout layout = MakeLayout();
    mle::PaintState s;
    s.topLine = std::min(topLine_, editor_.Doc().Lines() - 1);
    s.topRowStart = TopRow(layout).Current().start;
    s.xOffset = xOffset_;
    s.area = area;
    s.dirty = dirty;
    s.selStart = editor_.SelMin();
    s.selEnd = editor_.SelMax();
    s.cursor = hasFocus() ? editor_.Cursor() : -1;
    const QPalette& pal = palette();
    s.text = pal.color(QPalette::Text);
    s.base = pal.color(QPalette::Base);
    s.highlight = pal.color(QPalette::Highlight);
    s.highlightedText = pal.color(QPalette::HighlightedText);
    painter.setFont(font());
    mle::PaintText(painter, layout, metrics_, s);
}

void MleView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    if (ensurePending_)
        EnsureCursorVisible();
}

void MleView::Repaint(const QRect& rect)
{
    const int lh = metrics_.lineHeight;
    rowCache_.Forget(rect.top() / lh, rect.bottom() / lh);
    viewport()->update(rect);
}

void MleView::RepaintAll()
{
    rowCache_.ForgetAll();
    viewport()->update();
}

void MleView::paintEvent(QPaintEvent* event)
{
    if (ensurePending_) {
        // Updates are back on: scroll now, and paint what that shows.
        EnsureCursorVisible();
    }
    const qreal dpr = viewport()->devicePixelRatioF();
    const QSize pixels = viewport()->size() * dpr;
    const int lh = metrics_.lineHeight;
    const int rows = viewport()->height() / lh + 1;
    if (!rowCache_.Fits(pixels, dpr, rows)) {
        QImage::Format format = QImage::Format_RGB32;
        if (QBackingStore* store = viewport()->backingStore())
            if (const auto* image = dynamic_cast<const QImage*>(store->paintDevice()))
                format = image->format();
        rowCache_.Fit(pixels, dpr, rows, format);
    }
    const QRect wanted = event->rect();
    int low = 0;
    int high = 0;
    if (rowCache_.Stale(wanted.top() / lh, wanted.bottom() / lh, low, high)) {
        QPainter cache(&rowCache_.Image());
        const QRect dirty(0, low * lh, viewport()->width(), (high - low + 1) * lh);
        cache.fillRect(QRect(0, dirty.top(), kMargin, dirty.height()), palette().color(QPalette::Base));
        PaintTo(cache, TextArea(), dirty);
        rowCache_.MarkPainted(low, high);
    }
    QPainter painter(viewport());
    painter.drawImage(QRectF(wanted), rowCache_.Image(),
                      QRectF(QPointF(wanted.topLeft()) * dpr, QSizeF(wanted.size()) * dpr));
}

void MleView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// ---- Keys ------------------------------------------------------------------------

template <class F>
bool MleView::UserAction(F&& action)
{
    // No exception may cross into Qt's event loop: an edit that finds no
    // memory is not made.
    try {
        return editor_.Notifying(action);
    } catch (const std::exception&) {
        QApplication::beep();
        return true;
    }
}

bool MleView::event(QEvent* event)
{
    // Keys of the table and typed characters are the control's own, before
    // any menu shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool typed = mle::IsTypedText(key->text(), key->modifiers());
        if (typed || mle::LookUpKey(key->key(), key->modifiers()).command != Command::None) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void MleView::keyPressEvent(QKeyEvent* event)
{
    const mle::KeyAction action = mle::LookUpKey(event->key(), event->modifiers());
    const QString text = event->text();
    const bool typed = mle::IsTypedText(text, event->modifiers());
    if (action.command == Command::None && !typed) {
        if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
            const QRect cursor = inputMethodQuery(Qt::ImCursorRectangle).toRect();
            AskForContextMenu(cursor.bottomLeft(), true);
            return;
        }
        event->ignore();
        return;
    }
    if (editor_.ReadOnly() && (action.command == Command::None || mle::ChangesText(action.command)))
        Refuse();
    // A key of the table is the control's even where the editor refuses it;
    // typing the editor refuses (read-only) goes on to the parent.
    const IPT anchor = editor_.Anchor();
    const IPT cursor = editor_.Cursor();
    const bool taken = UserAction([&] {
        if (action.command == Command::None)
            return editor_.Type(text.toStdU32String());
        editor_.Execute(action.command, action.extend);
        return true;
    });
    if (editor_.Anchor() != anchor || editor_.Cursor() != cursor)
        OfferSelection();
    event->setAccepted(taken);
}

void MleView::Refuse()
{
    WinAlarm(HWND_DESKTOP, WA_WARNING);
}

void MleView::OfferSelection()
{
    if (editor_.SelMax() > editor_.SelMin())
        mle::SystemPrimarySelection().Claim(editor_);
}

void MleView::AskForContextMenu(QPoint atViewport, bool fromKeyboard)
{
    if (!hwnd_)
        return;
    const QPoint at = viewport()->mapTo(this, atViewport);
    LONG x, y, cx, cy;
    FromQtRect(QRect(at, QSize(0, 0)), height(), &x, &y, &cx, &cy);
    WinSendMsg(hwnd_, WM_CONTEXTMENU, MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y)),
               MPFROMLONG(fromKeyboard ? TRUE : FALSE));
}

void MleView::inputMethodEvent(QInputMethodEvent* event)
{
    event->accept();
    if (!event->commitString().isEmpty())
        UserAction([&] { return editor_.Type(event->commitString().toStdU32String()); });
}

QVariant MleView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        const mle::Layout layout = MakeLayout();
        const IPT cursor = editor_.Cursor();
        const mle::RowCursor row = mle::RowCursor::At(layout, cursor);
        const qreal atX = mle::CursorX(layout, metrics_, row.Current(), cursor);
        const int x = TextArea().left() + static_cast<int>(atX - xOffset_);
        const int y = static_cast<int>(std::clamp<IPT>(row.Line() - topLine_, 0, FullRows())) * metrics_.lineHeight;
        return QRect(x, y, 2, metrics_.lineHeight);
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

bool MleView::focusNextPrevChild(bool)
{
    return false; // Tab is a character here
}

void MleView::focusInEvent(QFocusEvent* event)
{
    RepaintAll();
    QAbstractScrollArea::focusInEvent(event);
}

void MleView::focusOutEvent(QFocusEvent* event)
{
    RepaintAll();
    QAbstractScrollArea::focusOutEvent(event);
}

// ---- Mouse -----------------------------------------------------------------------

IPT MleView::PosAtPoint(QPointF point) const
{
    const mle::Layout layout = MakeLayout();
    const int rowsDown = static_cast<int>(std::floor(point.y() / metrics_.lineHeight));
    mle::RowCursor row = rowsDown < 0 ? mle::RowCursor(layout, topLine_) : TopRow(layout);
    if (rowsDown > 0 && row.Move(rowsDown) < rowsDown)
        return editor_.Doc().Length(); // below the last row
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
        if (IsTripleClick(*event)) {
            doubleClickAt_.reset();
            editor_.SelectLineAt(PosAtPoint(event->position()));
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
    return press.timestamp() >= doubleClickTime_ &&
           press.timestamp() - doubleClickTime_ <= static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
           std::abs(d.x()) <= near && std::abs(d.y()) <= near;
}

void MleView::mouseMoveEvent(QMouseEvent* event)
{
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
    doubleClickAt_ = event->position();
    doubleClickTime_ = event->timestamp();
    dragging_ = false;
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

// ---- Drag and drop ------------------------------------------------------------------

void MleView::dragEnterEvent(QDragEnterEvent* event)
{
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
