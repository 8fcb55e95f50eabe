// The container control (WC_CONTAINER) in its details view: an optional
// centred title with a separator line, column titles, and one row per
// record. Columns and records are the caller's FIELDINFO and record memory,
// allocated and in the end freed here. The view reads a row's fields (at its
// columns' offStruct) straight from the record whenever it draws the row, so
// CM_INVALIDATERECORD only asks for a redraw, and tens of thousands of
// records cost no more to add or redraw than a few.
#include "dialogclass.h"
#include "windowimpl.h"
#include "../pmdlg.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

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
    std::vector<PRECORDCORE> rows;
    std::vector<PFIELDINFO> fields;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(fields.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || std::size_t(index.row()) >= rows.size() || std::size_t(index.column()) >= fields.size())
            return {};
        const PFIELDINFO f = fields[std::size_t(index.column())];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Alignment(f->flData));
        if (role != Qt::DisplayRole)
            return {};
        return FieldText(rows[std::size_t(index.row())], f);
    }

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
        beginInsertRows({}, int(at), int(at + records.size()) - 1);
        rows.insert(rows.begin() + std::ptrdiff_t(at), records.begin(), records.end());
        endInsertRows();
    }

    void RemoveAt(std::size_t i)
    {
        beginRemoveRows({}, int(i), int(i));
        rows.erase(rows.begin() + std::ptrdiff_t(i));
        endRemoveRows();
    }

    void RemoveAll()
    {
        beginResetModel();
        rows.clear();
        endResetModel();
    }

    void InsertColumns(std::size_t at, const std::vector<PFIELDINFO>& added)
    {
        beginInsertColumns({}, int(at), int(at + added.size()) - 1);
        fields.insert(fields.begin() + std::ptrdiff_t(at), added.begin(), added.end());
        endInsertColumns();
    }

    // The rows show their records' fields anew.
    void Invalidate()
    {
        if (!rows.empty() && !fields.empty())
            emit dataChanged(index(0, 0), index(int(rows.size()) - 1, int(fields.size()) - 1));
    }

    std::size_t IndexOf(PRECORDCORE rec) const
    {
        return std::size_t(std::find(rows.begin(), rows.end(), rec) - rows.begin());
    }

private:
    // A PSZ or a ULONG at offStruct.
    static QString FieldText(PRECORDCORE record, const PFIELDINFO f)
    {
        const auto base = reinterpret_cast<const char*>(record);
        if (f->flData & CFA_STRING) {
            PCSZ psz = nullptr;
            std::memcpy(&psz, base + f->offStruct, sizeof psz);
            return QString::fromLocal8Bit(psz ? psz : "");
        }
        if (f->flData & CFA_ULONG) {
            ULONG value = 0;
            std::memcpy(&value, base + f->offStruct, sizeof value);
            return QString::number(value);
        }
        return {};
    }
};

class Container : public QWidget {
public:
    Container(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd)
    {
        auto layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(1);
        title_ = new QLabel(this);
        separator_ = new QFrame(this);
        separator_->setFrameShape(QFrame::HLine);
        separator_->setFrameShadow(QFrame::Sunken);
        view_ = new QTreeView(this);
        view_->setModel(&model_);
        view_->setRootIsDecorated(false);
        view_->setUniformRowHeights(true);
        view_->setItemsExpandable(false);
        view_->setSelectionBehavior(QAbstractItemView::SelectRows);
        view_->setSelectionMode((hwnd->style & CCS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                               : QAbstractItemView::ExtendedSelection);
        view_->setFocusPolicy((hwnd->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        setFocusProxy(view_);
        view_->installEventFilter(this);
        connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) { Enter(RecordAt(index), FALSE); });
        connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected, const QItemSelection& deselected) {
                    MarkSelected(deselected, false);
                    MarkSelected(selected, true);
                });
        layout->addWidget(title_);
        layout->addWidget(separator_);
        layout->addWidget(view_, 1);
        ApplyAttributes();
    }

    ~Container() override
    {
        view_->setModel(nullptr);
        for (PRECORDCORE rec : model_.rows)
            std::free(rec);
        for (PFIELDINFO f : model_.fields)
            std::free(f);
    }

    MRESULT Handle(ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        switch (msg) {
        case CM_ALLOCDETAILFIELDINFO:
            return AllocFields(LONGFROMMP(mp1));
        case CM_ALLOCRECORD:
            return AllocRecords(LONGFROMMP(mp1), LONGFROMMP(mp2));
        case CM_FREERECORD:
            FreeChain(static_cast<PRECORDCORE>(mp1), LONGFROMMP(mp2));
            return MRFROMLONG(TRUE);
        case CM_INSERTDETAILFIELDINFO:
            return InsertFields(static_cast<PFIELDINFO>(mp1), static_cast<const FIELDINFOINSERT*>(mp2));
        case CM_INSERTRECORD:
            return InsertRecords(static_cast<PRECORDCORE>(mp1), static_cast<const RECORDINSERT*>(mp2));
        case CM_INVALIDATERECORD:
            model_.Invalidate();
            return MRFROMLONG(TRUE);
        case CM_REMOVERECORD:
            return RemoveRecords(static_cast<PRECORDCORE*>(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
        case CM_QUERYRECORD:
            return QueryRecord(static_cast<PRECORDCORE>(mp1), SHORT1FROMMP(mp2));
        case CM_QUERYRECORDEMPHASIS:
            return QueryEmphasis(static_cast<PRECORDCORE>(mp1), LONGFROMMP(mp2));
        case CM_SETRECORDEMPHASIS:
            return SetEmphasis(static_cast<PRECORDCORE>(mp1), SHORT1FROMMP(mp2) != 0, SHORT2FROMMP(mp2));
        case CM_SETCNRINFO:
            return SetInfo(static_cast<const CNRINFO*>(mp1), LONGFROMMP(mp2));
        case CM_QUERYCNRINFO:
            return QueryInfo(static_cast<CNRINFO*>(mp1), LONGFROMMP(mp2));
        default:
            return WinDefWindowProc(hwnd_, msg, mp1, mp2);
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        Enter(RecordAt(view_->currentIndex()), TRUE);
        return true;
    }

private:
    // Every allocation is a record header and the caller's fields, zeroed.
    MRESULT AllocRecords(ULONG cbData, ULONG count)
    {
        PRECORDCORE first = nullptr, last = nullptr;
        for (ULONG i = 0; i < count; ++i) {
            auto rec = static_cast<PRECORDCORE>(std::calloc(1, sizeof(MINIRECORDCORE) + cbData));
            if (!rec) {
                FreeChain(first, i);
                return nullptr;
            }
            rec->cb = sizeof(MINIRECORDCORE);
            (last ? last->preccNextRecord : first) = rec;
            last = rec;
        }
        return first;
    }

    static void FreeChain(PRECORDCORE rec, ULONG count)
    {
        for (ULONG i = 0; rec && i < count; ++i) {
            PRECORDCORE next = rec->preccNextRecord;
            std::free(rec);
            rec = next;
        }
    }

    static MRESULT AllocFields(ULONG count)
    {
        PFIELDINFO first = nullptr, last = nullptr;
        for (ULONG i = 0; i < count; ++i) {
            auto f = static_cast<PFIELDINFO>(std::calloc(1, sizeof(FIELDINFO)));
            if (!f) {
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

    MRESULT InsertFields(PFIELDINFO first, const FIELDINFOINSERT* ins)
    {
        if (!first || !ins)
            return MRFROMLONG(0);
        std::size_t at = model_.fields.size();
        if (ins->pFieldInfoOrder == CMA_FIRST_FIELD)
            at = 0;
        else if (auto it = std::find(model_.fields.begin(), model_.fields.end(), ins->pFieldInfoOrder);
                 it != model_.fields.end())
            at = std::size_t(it - model_.fields.begin()) + 1;
        std::vector<PFIELDINFO> added;
        for (PFIELDINFO f = first; f && added.size() < ins->cFieldInfoInsert; f = f->pNextFieldInfo)
            added.push_back(f);
        if (!added.empty())
            model_.InsertColumns(at, added);
        for (std::size_t c = 0; c < model_.fields.size(); ++c)
            if (model_.fields[c]->cxWidth)
                view_->setColumnWidth(int(c), int(model_.fields[c]->cxWidth));
        return MRFROMLONG(ULONG(model_.fields.size()));
    }

    MRESULT InsertRecords(PRECORDCORE first, const RECORDINSERT* ins)
    {
        if (!first || !ins)
            return MRFROMLONG(0);
        std::size_t at = model_.rows.size();
        if (ins->pRecordOrder == CMA_FIRST_RECORD)
            at = 0;
        else if (ins->pRecordOrder != CMA_END_RECORD)
            if (std::size_t i = model_.IndexOf(ins->pRecordOrder); i < model_.rows.size())
                at = i + 1;
        std::vector<PRECORDCORE> added;
        for (PRECORDCORE rec = first; rec && added.size() < ins->cRecordsInsert; rec = rec->preccNextRecord)
            added.push_back(rec);
        if (!added.empty())
            model_.Insert(at, added);
        return MRFROMLONG(ULONG(model_.rows.size()));
    }

    MRESULT RemoveRecords(PRECORDCORE* records, USHORT count, USHORT flags)
    {
        if (!records) {
            const std::vector<PRECORDCORE> doomed = model_.rows;
            model_.RemoveAll(); // the view lets go of them before they are freed
            if (flags & CMA_FREE)
                for (PRECORDCORE rec : doomed)
                    std::free(rec);
            return MRFROMLONG(0);
        }
        for (USHORT n = 0; n < count; ++n) {
            const std::size_t i = model_.IndexOf(records[n]);
            if (i >= model_.rows.size())
                continue;
            model_.RemoveAt(i);
            if (flags & CMA_FREE)
                std::free(records[n]);
        }
        return MRFROMLONG(ULONG(model_.rows.size()));
    }

    // mp1's record, then CMA_FIRST or CMA_NEXT in mp2's low half.
    MRESULT QueryRecord(PRECORDCORE rec, USHORT cmd)
    {
        if (cmd == CMA_FIRST)
            return model_.rows.empty() ? nullptr : model_.rows.front();
        if (cmd == CMA_NEXT) {
            const std::size_t i = model_.IndexOf(rec);
            return i + 1 < model_.rows.size() ? model_.rows[i + 1] : nullptr;
        }
        return nullptr;
    }

    MRESULT QueryEmphasis(PRECORDCORE after, ULONG emphasis)
    {
        std::size_t from = after == CMA_FIRST_RECORD ? 0 : model_.IndexOf(after) + 1;
        for (std::size_t i = from; i < model_.rows.size(); ++i)
            if (model_.rows[i]->flRecordAttr & emphasis)
                return model_.rows[i];
        return nullptr;
    }

    MRESULT SetEmphasis(PRECORDCORE rec, bool on, USHORT emphasis)
    {
        const std::size_t i = model_.IndexOf(rec);
        if (i >= model_.rows.size())
            return MRFROMLONG(FALSE);
        const QModelIndex index = model_.index(int(i), 0);
        if (emphasis & CRA_SELECTED) // MarkSelected keeps the attribute
            view_->selectionModel()->select(index, (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                       QItemSelectionModel::Rows);
        if (emphasis & CRA_CURSORED)
            view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        const ULONG other = emphasis & ~CRA_SELECTED;
        rec->flRecordAttr = on ? rec->flRecordAttr | other : rec->flRecordAttr & ~other;
        return MRFROMLONG(TRUE);
    }

    void MarkSelected(const QItemSelection& selection, bool on)
    {
        for (const QModelIndex& index : selection.indexes()) {
            if (index.column() != 0 || std::size_t(index.row()) >= model_.rows.size())
                continue;
            PRECORDCORE rec = model_.rows[std::size_t(index.row())];
            rec->flRecordAttr = on ? rec->flRecordAttr | CRA_SELECTED : rec->flRecordAttr & ~CRA_SELECTED;
        }
    }

    MRESULT SetInfo(const CNRINFO* info, ULONG which)
    {
        if (!info)
            return MRFROMLONG(FALSE);
        if (which & CMA_CNRTITLE)
            title_->setText(QString::fromLocal8Bit(info->pszCnrTitle ? info->pszCnrTitle : ""));
        if (which & CMA_FLWINDOWATTR)
            attributes_ = info->flWindowAttr;
        ApplyAttributes();
        return MRFROMLONG(TRUE);
    }

    MRESULT QueryInfo(CNRINFO* info, ULONG size)
    {
        if (!info || size < sizeof(CNRINFO))
            return MRFROMLONG(0);
        titleBytes_ = title_->text().toLocal8Bit().toStdString();
        info->cb = sizeof(CNRINFO);
        info->pszCnrTitle = titleBytes_.data();
        info->flWindowAttr = attributes_;
        info->cRecords = ULONG(model_.rows.size());
        info->cFields = ULONG(model_.fields.size());
        return MRFROMLONG(sizeof(CNRINFO));
    }

    void ApplyAttributes()
    {
        title_->setVisible(attributes_ & CA_CONTAINERTITLE);
        title_->setAlignment((attributes_ & CA_TITLECENTER) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        separator_->setVisible((attributes_ & CA_CONTAINERTITLE) && (attributes_ & CA_TITLESEPARATOR));
        view_->header()->setVisible(attributes_ & CA_DETAILSVIEWTITLES);
    }

    PRECORDCORE RecordAt(const QModelIndex& index) const
    {
        if (!index.isValid() || std::size_t(index.row()) >= model_.rows.size())
            return nullptr;
        return model_.rows[std::size_t(index.row())];
    }

    void Enter(PRECORDCORE rec, ULONG fKey)
    {
        if (!hwnd_->owner || hwnd_->owner == HWND_DESKTOP)
            return;
        NOTIFYRECORDENTER notify{hwnd_, fKey, rec};
        WinSendMsg(hwnd_->owner, WM_CONTROL, MPFROM2SHORT(USHORT(hwnd_->id), CN_ENTER), &notify);
    }

    HWND hwnd_;
    QLabel* title_;
    QFrame* separator_;
    QTreeView* view_;
    RecordModel model_;
    ULONG attributes_ = CV_DETAIL;
    std::string titleBytes_;
};

QWidget* CreateContainer(HWND hwnd, QWidget* parent, PVOID)
{
    return new Container(hwnd, parent);
}

MRESULT ContainerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (auto container = dynamic_cast<Container*>(WidgetOf(hwnd)))
        return container->Handle(msg, mp1, mp2);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace

void RegisterContainerClass()
{
    RegisterControlClass(WC_CONTAINER, {ContainerProc, CreateContainer});
}
