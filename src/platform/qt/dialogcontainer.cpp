// The container control (WC_CONTAINER) in its details view: an optional
// centred title with a separator line, column titles, and one row per
// record. Columns and records are the caller's FIELDINFO and record memory,
// allocated here and kept in the instance data until freed. The view reads a row's fields (at its
// columns' offStruct) straight from the record whenever it draws the row, so
// CM_INVALIDATERECORD only asks for a redraw, and tens of thousands of
// records cost no more to add or redraw than a few.
#include "dialogclass.h"
#include "windowinternals.h"
#include "../pmdlg.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Serves both a column's cells (flData) and its heading (flTitle), which can be aligned
// differently. Centre is tested first, so it wins if both bits are set; with neither bit the text
// goes to the left.
Qt::Alignment Alignment(ULONG fl)
{
    if (fl & CFA_CENTER)
        return Qt::AlignHCenter | Qt::AlignVCenter;
    if (fl & CFA_RIGHT)
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Rows are records, columns FIELDINFOs; both stay the caller's memory.
class RecordModel : public QAbstractTableModel {
public:
    // The position in this vector is the row number the view uses. Change it only through the
    // methods below, which tell the view before and after; a direct change would leave the view's
    // indexes and selection out of step.
    std::vector<PRECORDCORE> rows;
    std::vector<PFIELDINFO> fields;

    // A valid parent has no children, which keeps the tree view a flat list.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(fields.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // An index outside the vectors gives an empty value instead of reaching into memory.
        if (!index.isValid() || std::size_t(index.row()) >= rows.size() || std::size_t(index.column()) >= fields.size())
            return {};
        // The FIELDINFO says where in the record the value lies and how to show it; nothing is
        // cached, so a changed record shows its new value at the next paint.
        const PFIELDINFO f = fields[std::size_t(index.column())];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Alignment(f->flData));
        if (role != Qt::DisplayRole)
            return {};
        return FieldText(rows[std::size_t(index.row())], f);
    }

    // The heading's alignment comes from flTitle, not from the cells' flData. Rows have no
    // headings, so the vertical orientation gets nothing.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || std::size_t(section) >= fields.size())
            return {};
        const PFIELDINFO f = fields[std::size_t(section)];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Alignment(f->flTitle));
        if (role != Qt::DisplayRole)
            return {};
        return QString::fromLocal8Bit(f->pTitleData ? static_cast<const char*>(f->pTitleData) : "");
    }

    void Insert(std::size_t at, const std::vector<PRECORDCORE>& records)
    {
        // Qt wants the last row inclusive: three records at row 2 are announced as 2 to 4. An
        // empty list would make the last row smaller than the first, so callers must not pass one.
        beginInsertRows({}, int(at), int(at + records.size()) - 1);
        rows.insert(rows.begin() + std::ptrdiff_t(at), records.begin(), records.end());
        endInsertRows();
    }

    void RemoveAt(std::size_t i)
    {
        // Takes the record out of the list but does not free it; that is left to the caller, after
        // the view has been told.
        beginRemoveRows({}, int(i), int(i));
        rows.erase(rows.begin() + std::ptrdiff_t(i));
        endRemoveRows();
    }

    void RemoveAll()
    {
        // A reset instead of a removal row by row: the view drops its indexes in one step, however
        // many records there were.
        beginResetModel();
        rows.clear();
        endResetModel();
    }

    void InsertColumns(std::size_t at, const std::vector<PFIELDINFO>& added)
    {
        // Same inclusive range as for rows, so the list must not be empty here either.
        beginInsertColumns({}, int(at), int(at + added.size()) - 1);
        fields.insert(fields.begin() + std::ptrdiff_t(at), added.begin(), added.end());
        endInsertColumns();
    }

    // The rows show their records' fields anew.
    void Invalidate()
    {
        // Without a row or a column there is no valid corner index to announce. Otherwise the
        // range runs from the first cell to the last, and the view reads again just what it
        // paints.
        if (!rows.empty() && !fields.empty())
            emit dataChanged(index(0, 0), index(int(rows.size()) - 1, int(fields.size()) - 1));
    }

    // Compares pointers, not contents, in a linear search. A record that is not in the list gives
    // rows.size(), which callers must test before using the result as an index.
    std::size_t IndexOf(PRECORDCORE rec) const
    {
        return std::size_t(std::find(rows.begin(), rows.end(), rec) - rows.begin());
    }

private:
    // A PSZ or a ULONG at offStruct.
    static QString FieldText(PRECORDCORE record, const PFIELDINFO f)
    {
        // offStruct counts from the start of the record, header included, not from the caller's
        // first own field.
        const auto base = reinterpret_cast<const char*>(record);
        if (f->flData & CFA_STRING) {
            // The record holds a pointer to the text, not the text itself, so the string must live
            // as long as the row can be drawn. memcpy reads it without assuming that the offset is
            // aligned. A null pointer shows as an empty cell.
            PCSZ psz = nullptr;
            std::memcpy(&psz, base + f->offStruct, sizeof psz);
            return QString::fromLocal8Bit(psz ? psz : "");
        }
        if (f->flData & CFA_ULONG) {
            ULONG value = 0;
            std::memcpy(&value, base + f->offStruct, sizeof value);
            return QString::number(value);
        }
        // A field of another type leaves its cell empty.
        return {};
    }
};

// A field too long for its cell shows its whole text as a tooltip.
class WholeTextTips : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        if (!IsCut(view, option, index)) {
            // Moving from a cut cell to one that fits would otherwise leave the old tip standing.
            QToolTip::hideText();
            return true;
        }
        // The cell's rectangle ties the tip to this cell: it goes away when the mouse leaves it.
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(),
                           option.rect);
        return true;
    }

    // True when the cell shows only part of its text.
    bool IsCut(const QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        // The option passed in lacks the cell's text, so a copy is filled from the index, as is
        // done for painting.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The style gives the room left for text inside the cell's margins. A text 120 pixels wide
        // in a 100 pixel rectangle is cut; one of exactly 100 is not.
        const QRect textRect = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
        return opt.fontMetrics.horizontalAdvance(opt.text) > textRect.width();
    }
};

// The instance data: the columns and records, the caller's memory owned here
// from insertion until freed (with the container at the latest), and the
// settings CM_SETCNRINFO gave.
struct ContainerData : ControlData {
    // Frees just what is still inserted; records removed without CMA_FREE have left the list and
    // are the caller's again. The strings that records and columns point at are not freed here.
    ~ContainerData() override
    {
        for (PRECORDCORE rec : model.rows)
            std::free(rec);
        for (PFIELDINFO f : model.fields)
            std::free(f);
    }

    RecordModel model;
    ULONG attributes = CV_DETAIL;
    // A copy, so the caller's buffer may go after CM_SETCNRINFO. QueryInfo hands out a pointer
    // into it.
    std::string title; // as given, bytes
};

// The user's selection is kept in the records' CRA_SELECTED.
void MarkSelected(ContainerData& data, const QItemSelection& selection, bool on)
{
    // A selected row yields one index per column. Only column 0 counts, so a row in a view of
    // three columns is marked once, not three times.
    for (const QModelIndex& index : selection.indexes()) {
        if (index.column() != 0 || std::size_t(index.row()) >= data.model.rows.size())
            continue;
        PRECORDCORE rec = data.model.rows[std::size_t(index.row())];
        // The other attribute bits in the record are left as they are.
        rec->flRecordAttr = on ? rec->flRecordAttr | CRA_SELECTED : rec->flRecordAttr & ~CRA_SELECTED;
    }
}

// The widget: shows the instance data (title, separator, column titles and
// rows); a double click or Enter on a row becomes CN_ENTER to the owner.
class ContainerView : public QWidget {
public:
    ContainerView(HWND hwnd, ContainerData& data, QWidget* parent) : QWidget(parent), hwnd_(hwnd), data_(data)
    {
        auto layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(1);
        title_ = new QLabel(this);
        separator_ = new QFrame(this);
        separator_->setFrameShape(QFrame::HLine);
        separator_->setFrameShadow(QFrame::Sunken);
        view_ = new QTreeView(this);
        // Must come before any use of selectionModel(): setting a model gives the view a new
        // selection model, and connections made to an earlier one would not see its changes.
        view_->setModel(&data.model);
        view_->setRootIsDecorated(false);
        // Lets the view measure one row and take that height for the rest, which keeps very long
        // lists cheap to lay out.
        view_->setUniformRowHeights(true);
        view_->setTextElideMode(Qt::ElideMiddle);
        view_->setItemDelegate(new WholeTextTips(view_));
        view_->setItemsExpandable(false);
        view_->setSelectionBehavior(QAbstractItemView::SelectRows);
        view_->setSelectionMode((hwnd->style & CCS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                               : QAbstractItemView::ExtendedSelection);
        view_->setFocusPolicy((hwnd->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        // Focus given to the container as a whole lands on the list. Keys therefore arrive at the
        // list, which is why the event filter is installed there.
        setFocusProxy(view_);
        view_->installEventFilter(this);
        connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) { Enter(RecordAt(index), FALSE); });
        connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected, const QItemSelection& deselected) {
                    MarkSelected(data_, deselected, false);
                    MarkSelected(data_, selected, true);
                });
        // With single selection the cursored row is the selected one, however
        // the cursor got there (Tab into the list, Home, an arrow), so Enter
        // acts on the row the user sees marked.
        if (hwnd->style & CCS_SINGLESEL)
            connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [this](const QModelIndex& current) {
                        // The current index is invalid when no row is left to be current.
                        // Otherwise the old row is deselected and this one selected, and the
                        // selectionChanged handler carries both into the records.
                        if (current.isValid())
                            view_->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect |
                                                                         QItemSelectionModel::Rows);
                    });
        layout->addWidget(title_);
        layout->addWidget(separator_);
        layout->addWidget(view_, 1);
        // Last, because it needs the label, the separator and the view's header to exist.
        ShowSettings();
    }

    // The title and which parts show, after CM_SETCNRINFO.
    void ShowSettings()
    {
        const ULONG attributes = data_.attributes;
        title_->setText(QString::fromLocal8Bit(data_.title));
        title_->setVisible(attributes & CA_CONTAINERTITLE);
        title_->setAlignment((attributes & CA_TITLECENTER) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        // The separator belongs to the title, so its own flag has no effect while the title is
        // hidden.
        separator_->setVisible((attributes & CA_CONTAINERTITLE) && (attributes & CA_TITLESEPARATOR));
        view_->header()->setVisible(attributes & CA_DETAILSVIEWTITLES);
    }

    // Every column at its FIELDINFO's width where it gives one, else as wide
    // as its contents; the last one without a width takes the rest of the
    // view, its texts cut in the middle (the tooltip then shows them whole).
    void ShowColumnWidths()
    {
        // Resize modes are set per existing section, so this runs after the columns are in the
        // model. With widths 100, 0 and 0, the first column gets 100 pixels and stays adjustable,
        // the second fits its contents and the third fills what is left.
        QHeaderView* header = view_->header();
        const std::size_t n = data_.model.fields.size();
        header->setStretchLastSection(n > 0 && data_.model.fields[n - 1]->cxWidth == 0);
        for (std::size_t c = 0; c < n; ++c) {
            const ULONG width = data_.model.fields[c]->cxWidth;
            header->setSectionResizeMode(int(c), width ? QHeaderView::Interactive : QHeaderView::ResizeToContents);
            if (width)
                view_->setColumnWidth(int(c), int(width));
        }
    }

    // Selects or deselects the row; the records follow through MarkSelected.
    void SelectRow(std::size_t row, bool on)
    {
        // The Rows flag widens the index in column 0 to the whole row. Other rows keep their
        // selection.
        view_->selectionModel()->select(data_.model.index(int(row), 0),
                                        (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                            QItemSelectionModel::Rows);
    }

    void SetCursorRow(std::size_t row)
    {
        // NoUpdate moves the cursor and leaves the selection alone. In a single-selection
        // container the currentChanged handler then selects the row all the same.
        view_->selectionModel()->setCurrentIndex(data_.model.index(int(row), 0), QItemSelectionModel::NoUpdate);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // Taking the key here keeps it from going on to the dialog, where Enter presses the
        // default button. With no current row the owner still gets CN_ENTER, with a null record.
        Enter(RecordAt(view_->currentIndex()), TRUE);
        return true;
    }

private:
    PRECORDCORE RecordAt(const QModelIndex& index) const
    {
        if (!index.isValid() || std::size_t(index.row()) >= data_.model.rows.size())
            return nullptr;
        return data_.model.rows[std::size_t(index.row())];
    }

    void Enter(PRECORDCORE rec, ULONG fKey)
    {
        if (!hwnd_->owner || hwnd_->owner == HWND_DESKTOP)
            return;
        // The notification lives on the stack, so it must be sent, not posted, and the owner may
        // use the pointer only while it handles the message.
        NOTIFYRECORDENTER notify{hwnd_, fKey, rec};
        WinSendMsg(hwnd_->owner, WM_CONTROL, MPFROM2SHORT(USHORT(hwnd_->id), CN_ENTER), &notify);
    }

    HWND hwnd_;
    ContainerData& data_; // outlives the widget
    QLabel* title_;
    QFrame* separator_;
    QTreeView* view_;
};

// ---- The requests ---------------------------------------------------------------------

void FreeChain(PRECORDCORE rec, ULONG count)
{
    // Stops at the count or at the end of the chain, whichever comes first. The link is read
    // before its record is freed.
    for (ULONG i = 0; rec && i < count; ++i) {
        PRECORDCORE next = rec->preccNextRecord;
        std::free(rec);
        rec = next;
    }
}

// Every allocation is a record header and the caller's fields, zeroed.
MRESULT AllocRecords(ULONG cbData, ULONG count)
{
    PRECORDCORE first = nullptr, last = nullptr;
    for (ULONG i = 0; i < count; ++i) {
        // Zeroing gives the last record a null link, no emphasis and null text pointers, which
        // draw as empty cells. The block is one header plus cbData bytes.
        auto rec = static_cast<PRECORDCORE>(std::calloc(1, sizeof(MINIRECORDCORE) + cbData));
        if (!rec) {
            // Exactly i records are linked so far. The caller gets the whole chain or nothing.
            FreeChain(first, i);
            return nullptr;
        }
        // The size of the header alone; the caller's extra bytes are not counted.
        rec->cb = sizeof(MINIRECORDCORE);
        (last ? last->preccNextRecord : first) = rec;
        // The first record becomes the head of the chain, each later one the successor of the one
        // before. A count of 0 leaves the head null.
        last = rec;
    }
    return first;
}

// Builds a chain just as AllocRecords does. Zeroed memory means a cxWidth of 0, so a column sizes
// itself unless the caller sets a width before inserting it.
MRESULT AllocFields(ULONG count)
{
    PFIELDINFO first = nullptr, last = nullptr;
    for (ULONG i = 0; i < count; ++i) {
        auto f = static_cast<PFIELDINFO>(std::calloc(1, sizeof(FIELDINFO)));
        if (!f) {
            // Releases the part of the chain already built, so a failure leaves nothing behind.
            while (first) {
                PFIELDINFO next = first->pNextFieldInfo;
                std::free(first);
                first = next;
            }
            return nullptr;
        }
        f->cb = sizeof(FIELDINFO);
        (last ? last->pNextFieldInfo : first) = f;
        last = f;
    }
    return first;
}

// Puts the chain after the column named in the request and returns the new total of columns, or 0
// if an argument is missing.
MRESULT InsertFields(ContainerData& data, ContainerView& view, PFIELDINFO first, const FIELDINFOINSERT* ins)
{
    if (!first || !ins)
        return MRFROMLONG(0);
    RecordModel& model = data.model;
    // The end is the default, and stays so for a pFieldInfoOrder that is not found among the
    // columns.
    std::size_t at = model.fields.size();
    if (ins->pFieldInfoOrder == CMA_FIRST_FIELD)
        at = 0;
    else if (auto it = std::find(model.fields.begin(), model.fields.end(), ins->pFieldInfoOrder); it != model.fields.end())
        at = std::size_t(it - model.fields.begin()) + 1;
    // With columns A, B and C and an order of B, the position is 2, between B and C. At most
    // cFieldInfoInsert links are followed, even if the chain is longer. From here on the container
    // frees these columns.
    std::vector<PFIELDINFO> added;
    for (PFIELDINFO f = first; f && added.size() < ins->cFieldInfoInsert; f = f->pNextFieldInfo)
        added.push_back(f);
    if (!added.empty())
        model.InsertColumns(at, added);
    // All widths are set again, because the insertion may have changed which column is last and so
    // takes the rest of the view.
    view.ShowColumnWidths();
    return MRFROMLONG(ULONG(model.fields.size()));
}

MRESULT InsertRecords(ContainerData& data, PRECORDCORE first, const RECORDINSERT* ins)
{
    if (!first || !ins)
        return MRFROMLONG(0);
    RecordModel& model = data.model;
    // The end unless told otherwise, also for an order record that is not in the list.
    // CMA_END_RECORD skips the search, which makes it the cheap way to fill a long list.
    std::size_t at = model.rows.size();
    if (ins->pRecordOrder == CMA_FIRST_RECORD)
        at = 0;
    else if (ins->pRecordOrder != CMA_END_RECORD)
        if (std::size_t i = model.IndexOf(ins->pRecordOrder); i < model.rows.size())
            at = i + 1;
    // Two records inserted after row 1 of five become rows 2 and 3, and the result is 7. The
    // vector now fixes the order; the links between records are not followed again.
    std::vector<PRECORDCORE> added;
    for (PRECORDCORE rec = first; rec && added.size() < ins->cRecordsInsert; rec = rec->preccNextRecord)
        added.push_back(rec);
    if (!added.empty())
        model.Insert(at, added);
    return MRFROMLONG(ULONG(model.rows.size()));
}

// Without a list of records, removes them all.
MRESULT RemoveRecords(ContainerData& data, PRECORDCORE* records, USHORT count, USHORT flags)
{
    RecordModel& model = data.model;
    if (!records) {
        // Copied first, because RemoveAll empties the list that says what to free.
        const std::vector<PRECORDCORE> doomed = model.rows;
        model.RemoveAll(); // the view lets go of them before they are freed
        if (flags & CMA_FREE)
            for (PRECORDCORE rec : doomed)
                std::free(rec);
        return MRFROMLONG(0);
    }
    for (USHORT n = 0; n < count; ++n) {
        const std::size_t i = model.IndexOf(records[n]);
        // A pointer that is not in the list is neither removed nor freed. One listed twice is not
        // found the second time, so it is freed once.
        if (i >= model.rows.size())
            continue;
        // Before the free: removing a selected row can make the selection model report it
        // deselected, and MarkSelected then writes to the record. Without CMA_FREE the record is
        // the caller's to free from here on.
        model.RemoveAt(i);
        if (flags & CMA_FREE)
            std::free(records[n]);
    }
    return MRFROMLONG(ULONG(model.rows.size()));
}

// mp1's record, then CMA_FIRST or CMA_NEXT in mp2's low half.
MRESULT QueryRecord(const ContainerData& data, PRECORDCORE rec, USHORT cmd)
{
    const std::vector<PRECORDCORE>& rows = data.model.rows;
    if (cmd == CMA_FIRST)
        return rows.empty() ? nullptr : rows.front();
    if (cmd == CMA_NEXT) {
        const std::size_t i = data.model.IndexOf(rec);
        // The last record has no successor: in a list of three, i is 2 and 3 < 3 fails. An unknown
        // record gives i = 3 and ends the same way.
        return i + 1 < rows.size() ? rows[i + 1] : nullptr;
    }
    return nullptr;
}

// Finds the next record after the given one with at least one of the emphasis bits. Passing each
// result back in walks through all of them until null.
MRESULT QueryEmphasis(const ContainerData& data, PRECORDCORE after, ULONG emphasis)
{
    const std::vector<PRECORDCORE>& rows = data.model.rows;
    // The given record itself is skipped. An unknown one puts the start past the end, so the loop
    // does not run and the answer is null.
    std::size_t from = after == CMA_FIRST_RECORD ? 0 : data.model.IndexOf(after) + 1;
    for (std::size_t i = from; i < rows.size(); ++i)
        if (rows[i]->flRecordAttr & emphasis)
            return rows[i];
    return nullptr;
}

MRESULT SetEmphasis(ContainerData& data, ContainerView& view, PRECORDCORE rec, bool on, USHORT emphasis)
{
    const std::size_t i = data.model.IndexOf(rec);
    // A record that is not inserted has no row to mark, and its attributes stay untouched.
    if (i >= data.model.rows.size())
        return MRFROMLONG(FALSE);
    if (emphasis & CRA_SELECTED) // MarkSelected keeps the attribute
        view.SelectRow(i, on);
    if (emphasis & CRA_CURSORED)
        view.SetCursorRow(i);
    // CRA_SELECTED is left out because the selection change above has already written it through
    // MarkSelected. The remaining bits have no such route and are set or cleared here.
    const ULONG other = emphasis & ~CRA_SELECTED;
    rec->flRecordAttr = on ? rec->flRecordAttr | other : rec->flRecordAttr & ~other;
    return MRFROMLONG(TRUE);
}

MRESULT SetInfo(ContainerData& data, ContainerView& view, const CNRINFO* info, ULONG which)
{
    if (!info)
        return MRFROMLONG(FALSE);
    // Only the parts named in the mask are taken over; the rest of the CNRINFO is not read. A null
    // title clears the old one.
    if (which & CMA_CNRTITLE)
        data.title = info->pszCnrTitle ? info->pszCnrTitle : "";
    if (which & CMA_FLWINDOWATTR)
        data.attributes = info->flWindowAttr;
    view.ShowSettings();
    return MRFROMLONG(TRUE);
}

MRESULT QueryInfo(ContainerData& data, CNRINFO* info, ULONG size)
{
    // A buffer too small for the whole structure is left unwritten, and the result 0 tells the
    // caller so.
    if (!info || size < sizeof(CNRINFO))
        return MRFROMLONG(0);
    info->cb = sizeof(CNRINFO);
    // Points into the container's own string: it must not be freed, and holds only until the title
    // is next set or the container goes.
    info->pszCnrTitle = data.title.data();
    info->flWindowAttr = data.attributes;
    info->cRecords = ULONG(data.model.rows.size());
    info->cFields = ULONG(data.model.fields.size());
    return MRFROMLONG(sizeof(CNRINFO));
}

// ---- The class ------------------------------------------------------------------------

ContainerView* ViewOf(HWND hwnd)
{
    return dynamic_cast<ContainerView*>(WidgetOf(hwnd));
}

QWidget* CreateContainer(HWND hwnd, QWidget* parent, PVOID)
{
    // The instance data is made first, since the view's constructor already reads its settings and
    // attaches to its model.
    return new ContainerView(hwnd, MakeControlData<ContainerData>(hwnd), parent);
}

MRESULT ContainerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    ContainerData* data = ControlDataOf<ContainerData>(hwnd);
    ContainerView* view = ViewOf(hwnd);
    // The requests need both the data and the widget, so a message that comes while either is
    // absent gets the default handling.
    if (!data || !view)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case CM_ALLOCDETAILFIELDINFO:
        return AllocFields(LONGFROMMP(mp1));
    case CM_ALLOCRECORD:
        // Only allocates: the caller fills in the fields and then sends CM_INSERTRECORD to make
        // the records appear.
        return AllocRecords(LONGFROMMP(mp1), LONGFROMMP(mp2));
    case CM_FREERECORD:
        // For records that are not in the list. This does not touch the model, so inserted ones
        // must go through CM_REMOVERECORD with CMA_FREE, or the view would read freed memory.
        FreeChain(static_cast<PRECORDCORE>(mp1), LONGFROMMP(mp2));
        return MRFROMLONG(TRUE);
    case CM_INSERTDETAILFIELDINFO:
        return InsertFields(*data, *view, static_cast<PFIELDINFO>(mp1), static_cast<const FIELDINFOINSERT*>(mp2));
    case CM_INSERTRECORD:
        return InsertRecords(*data, static_cast<PRECORDCORE>(mp1), static_cast<const RECORDINSERT*>(mp2));
    case CM_INVALIDATERECORD:
        data->model.Invalidate();
        return MRFROMLONG(TRUE);
    case CM_REMOVERECORD:
        // The low half of mp2 is the number of pointers in mp1's array, the high half the CMA_
        // flags.
        return RemoveRecords(*data, static_cast<PRECORDCORE*>(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
    case CM_QUERYRECORD:
        return QueryRecord(*data, static_cast<PRECORDCORE>(mp1), SHORT1FROMMP(mp2));
    case CM_QUERYRECORDEMPHASIS:
        return QueryEmphasis(*data, static_cast<PRECORDCORE>(mp1), LONGFROMMP(mp2));
    case CM_SETRECORDEMPHASIS:
        // The low half of mp2 switches the emphasis on or off, the high half says which bits.
        return SetEmphasis(*data, *view, static_cast<PRECORDCORE>(mp1), SHORT1FROMMP(mp2) != 0, SHORT2FROMMP(mp2));
    case CM_SETCNRINFO:
        return SetInfo(*data, *view, static_cast<const CNRINFO*>(mp1), LONGFROMMP(mp2));
    case CM_QUERYCNRINFO:
        return QueryInfo(*data, static_cast<CNRINFO*>(mp1), LONGFROMMP(mp2));
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace

void RegisterContainerClass()
{
    RegisterControlClass(WC_CONTAINER, {ContainerProc, CreateContainer});
}
