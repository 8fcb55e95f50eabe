// The container control (WC_CONTAINER) in its details view: an optional
// centred title with a separator line, column titles, and one row per
// record. Columns and records are the caller's FIELDINFO and record memory,
// allocated and in the end freed here; a row shows the fields that its
// columns' offStruct point to, read again on CM_INVALIDATERECORD.
#include "dialogclass.h"
#include "windowimpl.h"
#include "../pmdlg.h"

#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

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
        view_ = new QTreeWidget(this);
        view_->setRootIsDecorated(false);
        view_->setUniformRowHeights(true);
        view_->setColumnCount(0);
        view_->setSelectionMode((hwnd->style & CCS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                               : QAbstractItemView::ExtendedSelection);
        view_->setFocusPolicy((hwnd->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        setFocusProxy(view_);
        view_->installEventFilter(this);
        connect(view_, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem* item) { Enter(RecordOf(item), FALSE); });
        connect(view_, &QTreeWidget::itemSelectionChanged, this, [this] { SyncSelection(); });
        layout->addWidget(title_);
        layout->addWidget(separator_);
        layout->addWidget(view_, 1);
        ApplyAttributes();
    }

    ~Container() override
    {
        for (Row& row : rows_)
            std::free(row.record);
        for (PFIELDINFO f : fields_)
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
            for (Row& row : rows_)
                Show(row);
            return MRFROMLONG(TRUE);
        case CM_REMOVERECORD:
            return RemoveRecords(static_cast<PRECORDCORE*>(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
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
        Enter(RecordOf(view_->currentItem()), TRUE);
        return true;
    }

private:
    struct Row {
        PRECORDCORE record;
        QTreeWidgetItem* item;
    };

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
        std::size_t at = fields_.size();
        if (ins->pFieldInfoOrder == CMA_FIRST_FIELD)
            at = 0;
        else if (auto it = std::find(fields_.begin(), fields_.end(), ins->pFieldInfoOrder); it != fields_.end())
            at = std::size_t(it - fields_.begin()) + 1;
        PFIELDINFO f = first;
        for (ULONG i = 0; f && i < ins->cFieldInfoInsert; ++i, f = f->pNextFieldInfo)
            fields_.insert(fields_.begin() + std::ptrdiff_t(at + i), f);
        Columns();
        return MRFROMLONG(ULONG(fields_.size()));
    }

    MRESULT InsertRecords(PRECORDCORE first, const RECORDINSERT* ins)
    {
        if (!first || !ins)
            return MRFROMLONG(0);
        std::size_t at = rows_.size();
        if (ins->pRecordOrder == CMA_FIRST_RECORD)
            at = 0;
        else if (std::size_t i = IndexOf(ins->pRecordOrder); i < rows_.size())
            at = i + 1;
        PRECORDCORE rec = first;
        for (ULONG i = 0; rec && i < ins->cRecordsInsert; ++i, rec = rec->preccNextRecord, ++at) {
            auto item = new QTreeWidgetItem;
            view_->insertTopLevelItem(int(at), item);
            rows_.insert(rows_.begin() + std::ptrdiff_t(at), Row{rec, item});
            Show(rows_[at]);
        }
        return MRFROMLONG(ULONG(rows_.size()));
    }

    MRESULT RemoveRecords(PRECORDCORE* records, USHORT count, USHORT flags)
    {
        std::vector<PRECORDCORE> doomed;
        if (!records)
            for (const Row& row : rows_)
                doomed.push_back(row.record);
        else
            doomed.assign(records, records + count);
        for (PRECORDCORE rec : doomed) {
            const std::size_t i = IndexOf(rec);
            if (i >= rows_.size())
                continue;
            delete rows_[i].item;
            rows_.erase(rows_.begin() + std::ptrdiff_t(i));
            if (flags & CMA_FREE)
                std::free(rec);
        }
        return MRFROMLONG(ULONG(rows_.size()));
    }

    MRESULT QueryEmphasis(PRECORDCORE after, ULONG emphasis)
    {
        std::size_t from = after == CMA_FIRST_RECORD ? 0 : IndexOf(after) + 1;
        for (std::size_t i = from; i < rows_.size(); ++i)
            if (rows_[i].record->flRecordAttr & emphasis)
                return rows_[i].record;
        return nullptr;
    }

    MRESULT SetEmphasis(PRECORDCORE rec, bool on, USHORT emphasis)
    {
        const std::size_t i = IndexOf(rec);
        if (i >= rows_.size())
            return MRFROMLONG(FALSE);
        if (emphasis & CRA_SELECTED)
            rows_[i].item->setSelected(on); // SyncSelection keeps the attributes
        if (emphasis & CRA_CURSORED)
            view_->setCurrentItem(rows_[i].item, 0, QItemSelectionModel::NoUpdate);
        const ULONG other = emphasis & ~CRA_SELECTED;
        rec->flRecordAttr = on ? rec->flRecordAttr | other : rec->flRecordAttr & ~other;
        return MRFROMLONG(TRUE);
    }

    void SyncSelection()
    {
        for (Row& row : rows_)
            row.record->flRecordAttr = row.item->isSelected() ? row.record->flRecordAttr | CRA_SELECTED
                                                              : row.record->flRecordAttr & ~CRA_SELECTED;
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
        info->cRecords = ULONG(rows_.size());
        info->cFields = ULONG(fields_.size());
        return MRFROMLONG(sizeof(CNRINFO));
    }

    void ApplyAttributes()
    {
        title_->setVisible(attributes_ & CA_CONTAINERTITLE);
        title_->setAlignment((attributes_ & CA_TITLECENTER) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        separator_->setVisible((attributes_ & CA_CONTAINERTITLE) && (attributes_ & CA_TITLESEPARATOR));
        view_->header()->setVisible(attributes_ & CA_DETAILSVIEWTITLES);
    }

    static Qt::Alignment Alignment(ULONG fl)
    {
        if (fl & CFA_CENTER)
            return Qt::AlignHCenter | Qt::AlignVCenter;
        if (fl & CFA_RIGHT)
            return Qt::AlignRight | Qt::AlignVCenter;
        return Qt::AlignLeft | Qt::AlignVCenter;
    }

    void Columns()
    {
        view_->setColumnCount(int(fields_.size()));
        QStringList titles;
        for (std::size_t c = 0; c < fields_.size(); ++c) {
            const PFIELDINFO f = fields_[c];
            titles << QString::fromLocal8Bit(f->pTitleData ? static_cast<const char*>(f->pTitleData) : "");
            view_->headerItem()->setTextAlignment(int(c), Alignment(f->flTitle));
        }
        view_->setHeaderLabels(titles);
        for (std::size_t c = 0; c < fields_.size(); ++c)
            if (fields_[c]->cxWidth)
                view_->setColumnWidth(int(c), int(fields_[c]->cxWidth));
        for (Row& row : rows_)
            Show(row);
    }

    // The row's texts from its record: a PSZ or a ULONG at offStruct.
    void Show(Row& row)
    {
        const auto base = reinterpret_cast<const char*>(row.record);
        for (std::size_t c = 0; c < fields_.size(); ++c) {
            const PFIELDINFO f = fields_[c];
            QString text;
            if (f->flData & CFA_STRING) {
                PCSZ psz = nullptr;
                std::memcpy(&psz, base + f->offStruct, sizeof psz);
                text = QString::fromLocal8Bit(psz ? psz : "");
            } else if (f->flData & CFA_ULONG) {
                ULONG value = 0;
                std::memcpy(&value, base + f->offStruct, sizeof value);
                text = QString::number(value);
            }
            row.item->setText(int(c), text);
            row.item->setTextAlignment(int(c), Alignment(f->flData));
        }
    }

    std::size_t IndexOf(PRECORDCORE rec) const
    {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].record == rec)
                return i;
        return rows_.size();
    }

    PRECORDCORE RecordOf(QTreeWidgetItem* item) const
    {
        for (const Row& row : rows_)
            if (row.item == item)
                return row.record;
        return nullptr;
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
    QTreeWidget* view_;
    ULONG attributes_ = CV_DETAIL;
    std::vector<PFIELDINFO> fields_;
    std::vector<Row> rows_;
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
