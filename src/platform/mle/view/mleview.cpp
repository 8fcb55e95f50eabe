// The edit control's widget: what the editor asks of its view, painting
// through the row cache, the font, keys, the input method and focus. The
// scroll position is kept in mlescroll.cpp, the mouse in mlemouse.cpp.
#include "mle/view/mleview.h"

#include "mle/view/bidirow.h"
#include "mle/view/mleclipboard.h"
#include "qt/clusters.h"
#include "mle/view/mlekeys.h"
#include "pmwin.h"
#include "qt/fontattrs.h"
#include "qt/windowinternals.h"

#include <QApplication>
#include <QBackingStore>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

using mle::Command;

namespace {

constexpr int kMargin = 2; // pixels left of the text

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

// ---- The text area ---------------------------------------------------------------

QRect MleView::TextArea() const
{
    return viewport()->rect().adjusted(kMargin, 0, 0, 0);
}

int MleView::FullRows() const
{
    return std::max(1, viewport()->height() / metrics_.lineHeight);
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

bool MleView::UserAction(const std::function<bool()>& action)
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
