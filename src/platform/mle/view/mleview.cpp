// The edit control's widget: selection, scrolling, keys, mouse, clipboard,
// font and painting around the text model.
#include "mle/view/mleview.h"

#include "mle/model/cp850.h"
#include "pmwin.h"
#include "qt/dragbridge.h"
#include "qt/fontattrs.h"
#include "qt/windowimpl.h"

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <cctype>
#include <cmath>
#include <cstring>

using mle::Command;
using mle::EditKind;

namespace {

constexpr int kMargin = 2; // pixels left of the text
constexpr IPT kMeasureBytes = 4096; // of a row, for the horizontal scroll range

bool IsWordByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return std::isalnum(b) || b == '_' || b >= 0x80;
}

} // namespace

MleView::MleView(HWND hwnd, ULONG style, QWidget* parent) : QAbstractScrollArea(parent), hwnd_(hwnd)
{
    doc_.SetListener(this);
    wrap_ = (style & MLS_WORDWRAP) != 0;
    readOnly_ = (style & MLS_READONLY) != 0;
    setFrameShape((style & MLS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    setVerticalScrollBarPolicy((style & MLS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy((style & MLS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // Painting covers every pixel of the viewport: nothing needs drawing under it.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setKerning(false);
    setFont(font);
    metrics_ = mle::Metrics::FromFont(this->font());
    UpdateScrollBars();
}

MleView::~MleView()
{
    doc_.SetListener(nullptr);
}

// ---- Selection and edits ------------------------------------------------------------

void MleView::SetSelection(IPT anchor, IPT cursor)
{
    anchor_ = std::clamp(anchor, IPT{0}, doc_.Length());
    cursor_ = std::clamp(cursor, IPT{0}, doc_.Length());
    goalX_ = -1;
    doc_.History().Seal();
    EnsureCursorVisible();
}

IPT MleView::ReplaceSelection(std::string_view bytes, EditKind kind)
{
    const auto n = static_cast<IPT>(bytes.size());
    const IPT pos = SelMin();
    IPT inserted;
    if (SelMax() > pos) {
        mle::UndoGroup group(doc_.History());
        doc_.Delete(pos, SelMax() - pos);
        inserted = doc_.Insert(pos, bytes.data(), n, kind);
    } else {
        inserted = doc_.Insert(pos, bytes.data(), n, kind);
    }
    if (inserted < n)
        NotifyOwner(MLN_OVERFLOW, static_cast<ULONG>(n - inserted));
    anchor_ = cursor_ = pos + inserted;
    goalX_ = -1;
    EnsureCursorVisible();
    return inserted;
}

IPT MleView::Import(IPT pos, std::string_view bytes)
{
    const auto n = static_cast<IPT>(bytes.size());
    const IPT inserted = doc_.Insert(std::clamp(pos, IPT{0}, doc_.Length()), bytes.data(), n, EditKind::Import);
    if (inserted < n)
        NotifyOwner(MLN_OVERFLOW, static_cast<ULONG>(n - inserted));
    return inserted;
}

void MleView::DeleteRange(IPT pos, IPT n)
{
    pos = std::clamp(pos, IPT{0}, doc_.Length());
    doc_.Delete(pos, std::clamp(n, IPT{0}, doc_.Length() - pos));
    SetSelection(pos, pos);
}

void MleView::SetText(std::string_view bytes)
{
    {
        mle::UndoGroup group(doc_.History());
        doc_.Delete(0, doc_.Length());
        anchor_ = cursor_ = 0;
        ReplaceSelection(bytes, EditKind::Other);
    }
    topLine_ = 0;
    topRow_ = 0;
    xOffset_ = 0;
    SetSelection(0, 0);
}

bool MleView::Undo()
{
    const auto where = doc_.Undo();
    if (where)
        SetSelection(where->pos, where->pos + where->length);
    return where.has_value();
}

bool MleView::Redo()
{
    const auto where = doc_.Redo();
    if (where)
        SetSelection(where->pos + where->length, where->pos + where->length);
    return where.has_value();
}

void MleView::Copy()
{
    if (SelMax() == SelMin())
        return;
    const std::u16string text = mle::BytesToText(doc_.Text(SelMin(), SelMax() - SelMin()));
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(text));
}

void MleView::Cut()
{
    Copy();
    Clear();
}

void MleView::Paste()
{
    std::string bytes = mle::TextToBytes(QGuiApplication::clipboard()->text().toStdU16String());
    if (doc_.LineEndBytes() == "\r\n") {
        // Pasted lines take the document's own line end.
        std::string withCr;
        withCr.reserve(bytes.size() + bytes.size() / 16);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                withCr += '\r';
            withCr += bytes[i];
        }
        bytes.swap(withCr);
    }
    if (!bytes.empty())
        ReplaceSelection(bytes, EditKind::Other);
}

void MleView::Clear()
{
    if (SelMax() > SelMin())
        DeleteRange(SelMin(), SelMax() - SelMin());
}

void MleView::Backspace()
{
    if (SelMax() > SelMin()) {
        Clear();
        return;
    }
    if (cursor_ == 0)
        return;
    // CR LF is one line end.
    const IPT n = cursor_ >= 2 && doc_.ByteAt(cursor_ - 1) == '\n' && doc_.ByteAt(cursor_ - 2) == '\r' ? 2 : 1;
    const IPT pos = cursor_ - n;
    doc_.Delete(pos, n, EditKind::Backspace);
    anchor_ = cursor_ = pos;
    goalX_ = -1;
    EnsureCursorVisible();
}

void MleView::DeleteForward()
{
    if (SelMax() > SelMin()) {
        Clear();
        return;
    }
    if (cursor_ >= doc_.Length())
        return;
    const IPT n = cursor_ + 1 < doc_.Length() && doc_.ByteAt(cursor_) == '\r' && doc_.ByteAt(cursor_ + 1) == '\n' ? 2 : 1;
    doc_.Delete(cursor_, n, EditKind::ForwardDelete);
    goalX_ = -1;
    EnsureCursorVisible();
}

void MleView::TypeText(const QString& text)
{
    std::string bytes;
    for (const char32_t c : text.toUcs4())
        if (c >= 0x20 && c != 0x7F)
            bytes += mle::UnicodeToCp850(c);
    if (!bytes.empty())
        ReplaceSelection(bytes, EditKind::Typing);
}

void MleView::Execute(Command command, bool extend)
{
    if (const ULONG msg = mle::MessageOf(command)) {
        if (hwnd_) {
            WinSendMsg(hwnd_, msg, nullptr, nullptr);
            return;
        }
    }
    const bool editable = !readOnly_;
    const mle::Layout layout = MakeLayout();
    switch (command) {
    case Command::None:
        break;
    case Command::CharLeft:
        if (!extend && SelMax() > SelMin())
            MoveTo(SelMin(), false);
        else if (cursor_ > 0)
            MoveTo(cursor_ - (cursor_ >= 2 && doc_.ByteAt(cursor_ - 1) == '\n' && doc_.ByteAt(cursor_ - 2) == '\r' ? 2 : 1),
                   extend);
        break;
    case Command::CharRight:
        if (!extend && SelMax() > SelMin())
            MoveTo(SelMax(), false);
        else if (cursor_ < doc_.Length())
            MoveTo(cursor_ + (cursor_ + 1 < doc_.Length() && doc_.ByteAt(cursor_) == '\r' &&
                                      doc_.ByteAt(cursor_ + 1) == '\n'
                                  ? 2
                                  : 1),
                   extend);
        break;
    case Command::WordLeft: {
        IPT p = cursor_;
        while (p > 0 && !IsWordByte(doc_.ByteAt(p - 1)))
            --p;
        while (p > 0 && IsWordByte(doc_.ByteAt(p - 1)))
            --p;
        MoveTo(p, extend);
        break;
    }
    case Command::WordRight: {
        IPT p = cursor_;
        while (p < doc_.Length() && IsWordByte(doc_.ByteAt(p)))
            ++p;
        while (p < doc_.Length() && !IsWordByte(doc_.ByteAt(p)))
            ++p;
        MoveTo(p, extend);
        break;
    }
    case Command::LineUp:
        MoveRows(-1, extend);
        break;
    case Command::LineDown:
        MoveRows(1, extend);
        break;
    case Command::RowHome:
        MoveTo(layout.RowOf(cursor_).start, extend);
        break;
    case Command::RowEnd: {
        int index = 0;
        const mle::Row row = layout.RowOf(cursor_, &index);
        const IPT line = doc_.LineFromPosition(cursor_);
        const bool last = doc_.LineEnd(line) == row.end;
        MoveTo(last || row.end == row.start ? row.end : row.end - 1, extend);
        break;
    }
    case Command::DocHome:
        MoveTo(0, extend);
        break;
    case Command::DocEnd:
        MoveTo(doc_.Length(), extend);
        break;
    case Command::PageUp:
        ScrollRows(-FullRows());
        MoveRows(-FullRows(), extend);
        break;
    case Command::PageDown:
        ScrollRows(FullRows());
        MoveRows(FullRows(), extend);
        break;
    case Command::Backspace:
        if (editable)
            Backspace();
        break;
    case Command::Delete:
        if (editable)
            DeleteForward();
        break;
    case Command::Newline:
        if (editable)
            ReplaceSelection(std::string(doc_.LineEndBytes()), EditKind::Typing);
        break;
    case Command::Tab:
        if (editable)
            ReplaceSelection("\t", EditKind::Typing);
        break;
    case Command::Undo:
        if (editable)
            Undo();
        break;
    case Command::Redo:
        if (editable)
            Redo();
        break;
    case Command::Cut:
        if (editable)
            Cut();
        break;
    case Command::Copy:
        Copy();
        break;
    case Command::Paste:
        if (editable)
            Paste();
        break;
    case Command::SelectAll:
        SelectAll();
        break;
    }
}

void MleView::MoveTo(IPT pos, bool extend)
{
    const qreal goal = goalX_;
    SetSelection(extend ? anchor_ : pos, pos);
    goalX_ = goal;
}

// Moves the cursor up or down by display rows, keeping to the column it
// had when the vertical moves began.
void MleView::MoveRows(int rows, bool extend)
{
    const mle::Layout layout = MakeLayout();
    int index = 0;
    mle::Row row = layout.RowOf(cursor_, &index);
    if (goalX_ < 0)
        goalX_ = layout.XOf(row, cursor_);
    IPT line = doc_.LineFromPosition(cursor_);
    if (!layout.Wraps()) {
        line = std::clamp<IPT>(line + rows, 0, doc_.Lines() - 1);
        row = layout.RowsOfLine(line).front();
    } else {
        std::vector<mle::Row> lineRows = layout.RowsOfLine(line);
        for (int step = 0; step < std::abs(rows); ++step) {
            if (rows < 0) {
                if (index > 0) {
                    --index;
                } else if (line > 0) {
                    lineRows = layout.RowsOfLine(--line);
                    index = static_cast<int>(lineRows.size()) - 1;
                }
            } else {
                if (index + 1 < static_cast<int>(lineRows.size())) {
                    ++index;
                } else if (line + 1 < doc_.Lines()) {
                    lineRows = layout.RowsOfLine(++line);
                    index = 0;
                }
            }
        }
        row = lineRows[static_cast<std::size_t>(index)];
    }
    IPT pos = layout.PosAtX(row, goalX_);
    if (pos == row.end && row.end > row.start && row.end != doc_.LineEnd(line))
        --pos; // stay on a wrapped row, not at the start of the next
    MoveTo(pos, extend);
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

mle::Layout MleView::MakeLayout() const
{
    return mle::Layout(doc_, metrics_, wrap_ ? std::max(8, TextArea().width() - 2) : 0);
}

void MleView::ScrollRows(int rows)
{
    ensurePending_ = false;
    if (!wrap_) {
        topLine_ = std::clamp<IPT>(topLine_ + rows, 0, doc_.Lines() - 1);
    } else {
        const mle::Layout layout = MakeLayout();
        for (int step = 0; step < std::abs(rows); ++step) {
            if (rows < 0) {
                if (topRow_ > 0)
                    --topRow_;
                else if (topLine_ > 0)
                    topRow_ = static_cast<int>(layout.RowsOfLine(--topLine_).size()) - 1;
            } else {
                if (topRow_ + 1 < static_cast<int>(layout.RowsOfLine(topLine_).size()))
                    ++topRow_;
                else if (topLine_ + 1 < doc_.Lines()) {
                    ++topLine_;
                    topRow_ = 0;
                }
            }
        }
    }
    UpdateScrollBars();
    UpdateShown();
}

IPT MleView::FirstChar() const
{
    if (!wrap_)
        return doc_.LineStart(topLine_);
    const std::vector<mle::Row> rows = MakeLayout().RowsOfLine(topLine_);
    return rows[static_cast<std::size_t>(std::clamp<int>(topRow_, 0, static_cast<int>(rows.size()) - 1))].start;
}

void MleView::SetFirstChar(IPT pos)
{
    ensurePending_ = false;
    topLine_ = doc_.LineFromPosition(std::clamp(pos, IPT{0}, doc_.Length()));
    topRow_ = 0;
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
    int index = 0;
    const mle::Row row = layout.RowOf(cursor_, &index);
    const IPT line = doc_.LineFromPosition(cursor_);
    const int rows = FullRows();
    if (line < topLine_ || (line == topLine_ && index < topRow_)) {
        topLine_ = line;
        topRow_ = index;
    } else if (!wrap_) {
        if (line >= topLine_ + rows)
            topLine_ = line - rows + 1;
        topRow_ = 0;
    } else {
        // Rows from the top to the cursor, counted only when few lines apart.
        bool visible = false;
        if (line - topLine_ < rows) {
            int count = index - topRow_;
            for (IPT l = topLine_; l < line; ++l)
                count += static_cast<int>(layout.RowsOfLine(l).size());
            visible = count < rows;
        }
        if (!visible) {
            // The cursor's row becomes the last one shown.
            IPT l = line;
            int r = index;
            for (int back = rows - 1; back > 0;) {
                if (r >= back) {
                    r -= back;
                    back = 0;
                } else if (l == 0) {
                    r = 0;
                    back = 0;
                } else {
                    back -= r + 1;
                    r = static_cast<int>(layout.RowsOfLine(--l).size()) - 1;
                }
            }
            topLine_ = l;
            topRow_ = r;
        }
    }
    if (!wrap_) {
        const qreal x = layout.XOf(row, cursor_);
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
    const bool sameView = topRow_ == shownRow_ && xOffset_ == shownX_ && wrap_ == shownWrap_;
    if (sameView && !wrap_ && topLine_ != shownTop_ && shownTop_ >= 0 &&
        std::abs(static_cast<qint64>(topLine_) - shownTop_) < static_cast<qint64>(rowPainted_.size()) - 1) {
        // Scrolled by a few lines: the rows still shown move in the cache.
        ShiftRows(topLine_ - shownTop_);
        viewport()->update();
        shownTop_ = topLine_;
    }
    if (!sameView || topLine_ != shownTop_) {
        RepaintAll();
    } else if (anchor_ != shownAnchor_ || cursor_ != shownCursor_) {
        const IPT length = doc_.Length();
        const IPT low = std::min({anchor_, cursor_, std::min(shownAnchor_, length), std::min(shownCursor_, length)});
        const IPT high = std::max({anchor_, cursor_, std::min(shownAnchor_, length), std::min(shownCursor_, length)});
        UpdateLines(doc_.LineFromPosition(low), doc_.LineFromPosition(high));
    }
    shownTop_ = topLine_;
    shownRow_ = topRow_;
    shownX_ = xOffset_;
    shownWrap_ = wrap_;
    shownAnchor_ = anchor_;
    shownCursor_ = cursor_;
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
    scrollBarsPending_ = false;
    topLine_ = std::clamp<IPT>(topLine_, 0, doc_.Lines() - 1);
    settingScrollBars_ = true;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, doc_.Lines() - 1);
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
        for (IPT line = topLine_, end = std::min(doc_.Lines(), topLine_ + FullRows() + 1); line < end; ++line)
            widest = std::max(widest, layout.RowWidth(layout.RowsOfLine(line).front(), kMeasureBytes));
        const int width = TextArea().width();
        h->setRange(0, std::max(static_cast<int>(xOffset_), static_cast<int>(widest) + 8 - width));
        h->setPageStep(std::max(1, width));
        h->setSingleStep(std::max(1, static_cast<int>(metrics_.advance['m'])));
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
        topRow_ = 0;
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
    topRow_ = 0;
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
        metrics_ = mle::Metrics::FromFont(font());
        rowPainted_.clear(); // rows have a new height
        EnsureCursorVisible();
        RepaintAll();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        RepaintAll();
    QAbstractScrollArea::changeEvent(event);
}

// ---- Notifications -----------------------------------------------------------------

void MleView::NotifyOwner(USHORT code, ULONG data)
{
    if (hwnd_ && hwnd_->owner)
        WinSendMsg(hwnd_->owner, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(hwnd_->id), code), MPFROMLONG(data));
}

void MleView::DocChanged(const mle::DocChange& c)
{
    // The selection keeps to its text; an end inside removed text goes to
    // where it was, and an end exactly at an insertion stays before it.
    auto adjust = [&c](IPT& p) {
        if (p > c.pos)
            p = p >= c.pos + c.removed ? p + c.added - c.removed : c.pos;
    };
    adjust(anchor_);
    adjust(cursor_);
    changed_ = true;
    ++changes_;
    if (topLine_ >= doc_.Lines()) {
        topLine_ = doc_.Lines() - 1;
        topRow_ = 0;
    }
    ScheduleScrollBars();
    // An edit within one line repaints that line; one that adds or removes
    // lines moves everything below it; one below the screen (the chunks of
    // a load) shows nowhere.
    const IPT bottom = topLine_ + FullRows() + 1;
    if (bottom >= doc_.Lines() || c.pos <= doc_.LineStart(bottom)) {
        const IPT line = doc_.LineFromPosition(std::min(c.pos, doc_.Length()));
        if (doc_.Lines() == lines_)
            UpdateLines(line, line);
        else
            UpdateLines(line, bottom);
    }
    lines_ = doc_.Lines();
}

// ---- Painting ----------------------------------------------------------------------

void MleView::PaintTo(QPainter& painter, const QRect& area, const QRect& dirty) const
{
    const mle::Layout layout = MakeLayout();
    mle::PaintState s;
    s.topLine = std::min(topLine_, doc_.Lines() - 1);
    s.topRow = topRow_;
    s.xOffset = xOffset_;
    s.area = area;
    s.dirty = dirty;
    s.selStart = SelMin();
    s.selEnd = SelMax();
    s.cursor = hasFocus() ? cursor_ : -1;
    const QPalette& pal = palette();
    s.text = pal.color(QPalette::Text);
    s.base = pal.color(QPalette::Base);
    s.highlight = pal.color(QPalette::Highlight);
    s.highlightedText = pal.color(QPalette::HighlightedText);
    painter.setFont(font());
    mle::PaintText(painter, layout, doc_, s);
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
    const int first = std::max(0, rect.top() / lh);
    const int last = std::min(static_cast<int>(rowPainted_.size()) - 1, rect.bottom() / lh);
    for (int row = first; row <= last; ++row)
        rowPainted_[static_cast<std::size_t>(row)] = false;
    viewport()->update(rect);
}

// The text moved up by `lines` rows (down when negative): move the cached
// rows with it, and have the rows that came into view painted.
void MleView::ShiftRows(IPT lines)
{
    const int n = static_cast<int>(rowPainted_.size());
    const int d = static_cast<int>(std::abs(lines));
    const qreal dpr = rowCache_.devicePixelRatio();
    if (rowCache_.isNull() || d >= n - 1 || dpr != std::floor(dpr)) {
        std::fill(rowPainted_.begin(), rowPainted_.end(), false);
        return;
    }
    const qsizetype line = rowCache_.bytesPerLine();
    const qsizetype shift = static_cast<qsizetype>(d) * metrics_.lineHeight * static_cast<int>(dpr);
    const qsizetype height = rowCache_.height();
    uchar* bits = rowCache_.bits();
    if (shift >= height) {
        std::fill(rowPainted_.begin(), rowPainted_.end(), false);
        return;
    }
    if (lines > 0) {
        std::memmove(bits, bits + shift * line, static_cast<std::size_t>((height - shift) * line));
        for (int row = 0; row < n; ++row)
            rowPainted_[row] = row + d < n - 1 && rowPainted_[row + d]; // the last row was cut off
    } else {
        std::memmove(bits + shift * line, bits, static_cast<std::size_t>((height - shift) * line));
        for (int row = n - 1; row >= 0; --row)
            rowPainted_[row] = row >= d && row < n - 1 && rowPainted_[row - d];
    }
}

void MleView::RepaintAll()
{
    std::fill(rowPainted_.begin(), rowPainted_.end(), false);
    viewport()->update();
}

// Rows are painted into an image of the viewport that keeps them until they
// change, so that a repaint of the whole widget redraws only rows that
// changed and copies the rest.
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
    if (rowCache_.size() != pixels || rowCache_.devicePixelRatio() != dpr ||
        static_cast<int>(rowPainted_.size()) != rows) {
        // The window's own pixel format makes copying rows out a plain copy.
        QImage::Format format = QImage::Format_RGB32;
        if (QBackingStore* store = viewport()->backingStore())
            if (const auto* image = dynamic_cast<const QImage*>(store->paintDevice()))
                format = image->format();
        rowCache_ = QImage(pixels, format);
        rowCache_.setDevicePixelRatio(dpr);
        rowPainted_.assign(static_cast<std::size_t>(rows), false);
    }
    const QRect wanted = event->rect();
    int low = -1;
    int high = -1;
    for (int row = std::max(0, wanted.top() / lh); row <= std::min(rows - 1, wanted.bottom() / lh); ++row) {
        if (!rowPainted_[static_cast<std::size_t>(row)]) {
            low = low < 0 ? row : low;
            high = row;
        }
    }
    if (low >= 0) {
        QPainter cache(&rowCache_);
        const QRect dirty(0, low * lh, viewport()->width(), (high - low + 1) * lh);
        cache.fillRect(QRect(0, dirty.top(), kMargin, dirty.height()), palette().color(QPalette::Base));
        PaintTo(cache, TextArea(), dirty);
        for (int row = low; row <= high; ++row)
            rowPainted_[static_cast<std::size_t>(row)] = true;
    }
    QPainter painter(viewport());
    painter.drawImage(QRectF(wanted), rowCache_, QRectF(QPointF(wanted.topLeft()) * dpr, QSizeF(wanted.size()) * dpr));
}

void MleView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// ---- Keys ------------------------------------------------------------------------

bool MleView::event(QEvent* event)
{
    // Keys of the table and typed characters are the control's own, before
    // any menu shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool typed = !key->text().isEmpty() && key->text()[0].isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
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
    const bool typed = !readOnly_ && !text.isEmpty() && text[0].isPrint() &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (action.command == Command::None && !typed) {
        event->ignore();
        return;
    }
    event->accept();
    // No exception may cross into Qt's event loop: an edit that finds no
    // memory is not made.
    try {
        Notifying([&] {
            if (action.command != Command::None)
                Execute(action.command, action.extend);
            else
                TypeText(text);
        });
    } catch (const std::exception&) {
        QApplication::beep();
    }
}

void MleView::inputMethodEvent(QInputMethodEvent* event)
{
    event->accept();
    if (readOnly_ || event->commitString().isEmpty())
        return;
    try {
        Notifying([&] { TypeText(event->commitString()); });
    } catch (const std::exception&) {
        QApplication::beep();
    }
}

QVariant MleView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        const mle::Layout layout = MakeLayout();
        const mle::Row row = layout.RowOf(cursor_);
        const int x = TextArea().left() + static_cast<int>(layout.XOf(row, cursor_) - xOffset_);
        const int y = static_cast<int>(std::clamp<IPT>(doc_.LineFromPosition(cursor_) - topLine_, 0, FullRows())) *
                      metrics_.lineHeight;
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
    IPT line = std::min(topLine_, doc_.Lines() - 1);
    std::vector<mle::Row> rows = layout.RowsOfLine(line);
    int index = std::min<int>(topRow_, static_cast<int>(rows.size()) - 1);
    if (rowsDown < 0) {
        index = 0;
    }
    for (int step = 0; step < rowsDown; ++step) {
        if (index + 1 < static_cast<int>(rows.size())) {
            ++index;
        } else if (line + 1 < doc_.Lines()) {
            rows = layout.RowsOfLine(++line);
            index = 0;
        } else {
            return doc_.Length();
        }
    }
    const mle::Row& row = rows[static_cast<std::size_t>(index)];
    IPT pos = layout.PosAtX(row, point.x() - TextArea().left() + xOffset_);
    if (pos == row.end && row.end > row.start && row.end != doc_.LineEnd(line))
        --pos;
    return pos;
}

void MleView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    MoveTo(PosAtPoint(event->position()), (event->modifiers() & Qt::ShiftModifier) != 0);
    goalX_ = -1;
    dragging_ = true;
}

void MleView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        MoveTo(PosAtPoint(event->position()), true);
}

void MleView::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
}

void MleView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const IPT pos = PosAtPoint(event->position());
    IPT start = pos;
    IPT end = pos;
    if (pos < doc_.Length() && IsWordByte(doc_.ByteAt(pos))) {
        while (start > 0 && IsWordByte(doc_.ByteAt(start - 1)))
            --start;
        while (end < doc_.Length() && IsWordByte(doc_.ByteAt(end)))
            ++end;
    } else if (pos < doc_.Length() && doc_.ByteAt(pos) != '\n' && doc_.ByteAt(pos) != '\r') {
        ++end;
    }
    SetSelection(start, end);
    dragging_ = false;
}

void MleView::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier)) {
        if (!wrap_) {
            const int d = delta.x() != 0 ? delta.x() : delta.y();
            xOffset_ = std::max<qreal>(0, xOffset_ - d / 120.0 * 8 * metrics_.advance['m']);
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
