// Drag information records and string handles, and the bridge that turns
// Qt's drag-and-drop events into DM_DRAGOVER and DM_DROP: only local files
// are offered, each as its directory (with a trailing "/") and its name.
#include "dragbridge.h"

#include "../pmdrag.h"
#include "../pmwin.h"
#include "windowinternals.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// Paths must fit the program's 260-byte path buffers, terminator included.
constexpr qsizetype kMaxPath = 259;

std::mutex drgMutex;
std::unordered_map<HSTR, std::string> strings;
std::unordered_set<PDRAGINFO> infos;
HSTR nextString = 1;

HSTR AddString(const std::string& s)
{
    while (nextString == 0 || strings.count(nextString))
        ++nextString;
    strings.emplace(nextString, s);
    return nextString++;
}

const std::string* FindString(HSTR hstr)
{
    auto it = strings.find(hstr);
    return it == strings.end() ? nullptr : &it->second;
}

using NamePairs = std::vector<std::pair<std::string, std::string>>;

// The local files of a drag as (directory with "/", name) in file-system
// bytes; other URLs, and paths too long for the program, are left out.
NamePairs LocalFiles(const QMimeData* mime)
{
    NamePairs items;
    if (!mime)
        return items;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        // The path's bytes straight from its percent-encoding: a name that is
        // not valid in the locale's encoding still names its file.
        QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        while (path.size() > 1 && path.endsWith('/')) // a folder may come as "dir/"
            path.chop(1);
        qsizetype slash = path.lastIndexOf('/');
        if (path.isEmpty() || path.size() > kMaxPath || slash < 0)
            continue;
        items.emplace_back(path.left(slash + 1).toStdString(), path.mid(slash + 1).toStdString());
    }
    return items;
}

// A drop onto an editor is a copy: a source that offers only a move could
// delete the file once the drop is taken. A link is harmless as well.
bool ChooseAction(QDropEvent* event)
{
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    return true;
}

} // namespace

BOOL DrgAccessDraginfo(PDRAGINFO pdinfo)
{
    std::lock_guard lock(drgMutex);
    return infos.count(pdinfo) ? TRUE : FALSE;
}

PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i)
{
    std::lock_guard lock(drgMutex);
    if (!infos.count(pdinfo) || i >= pdinfo->cditem)
        return nullptr;
    return &pdinfo->items[i];
}

ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer)
{
    if (!pBuffer || cbBuffer == 0)
        return 0;
    std::lock_guard lock(drgMutex);
    const std::string* s = FindString(hstr);
    ULONG n = s ? static_cast<ULONG>(std::min<size_t>(s->size(), cbBuffer - 1)) : 0;
    if (n)
        std::memcpy(pBuffer, s->data(), n);
    pBuffer[n] = '\0';
    return n;
}

ULONG DrgQueryStrNameLen(HSTR hstr)
{
    std::lock_guard lock(drgMutex);
    const std::string* s = FindString(hstr);
    return s ? static_cast<ULONG>(s->size()) : 0;
}

PDRAGINFO DrgMakeDraginfo(const std::vector<std::pair<std::string, std::string>>& items)
{
    std::lock_guard lock(drgMutex);
    auto* info = new DRAGINFO{};
    info->cbDraginfo = sizeof(DRAGINFO);
    info->cbDragitem = sizeof(DRAGITEM);
    info->usOperation = DO_DEFAULT;
    info->cditem = static_cast<USHORT>(std::min<size_t>(items.size(), 0xFFFF));
    info->items = new DRAGITEM[info->cditem ? info->cditem : 1]{};
    for (USHORT i = 0; i < info->cditem; ++i) {
        info->items[i].hstrContainerName = AddString(items[i].first);
        info->items[i].hstrSourceName = AddString(items[i].second);
        info->items[i].fsSupportedOps = DO_COPY;
    }
    infos.insert(info);
    return info;
}

BOOL DrgFreeDraginfo(PDRAGINFO pdinfo)
{
    std::lock_guard lock(drgMutex);
    if (!infos.erase(pdinfo))
        return FALSE;
    for (USHORT i = 0; i < pdinfo->cditem; ++i) {
        strings.erase(pdinfo->items[i].hstrContainerName);
        strings.erase(pdinfo->items[i].hstrSourceName);
    }
    delete[] pdinfo->items;
    delete pdinfo;
    return TRUE;
}

bool DeliverDragOver(HWND hwnd, QDropEvent* event)
{
    NamePairs items = LocalFiles(event->mimeData());
    bool take = false;
    if (!items.empty() && ChooseAction(event)) {
        PDRAGINFO info = DrgMakeDraginfo(items);
        MRESULT mr = WinSendMsg(hwnd, DM_DRAGOVER, MPFROMP(info), MPVOID);
        DrgFreeDraginfo(info);
        take = SHORT1FROMMR(mr) == DOR_DROP;
    }
    if (take)
        event->accept();
    else
        event->ignore();
    return take;
}

void DeliverDrop(HWND hwnd, QDropEvent* event)
{
    NamePairs items = LocalFiles(event->mimeData());
    if (items.empty() || !ChooseAction(event)) {
        event->ignore();
        return;
    }
    event->accept();
    // The window may ask a question in a modal window before it loads; that
    // runs once the drop is over, so the dragging program is not kept waiting.
    QPointer<QWidget> widget = WidgetOf(hwnd);
    if (!widget)
        return;
    QTimer::singleShot(0, widget, [hwnd, widget, items] {
        if (!widget || !IsRealWindow(hwnd))
            return;
        PDRAGINFO info = DrgMakeDraginfo(items);
        WinSendMsg(hwnd, DM_DROP, MPFROMP(info), MPVOID);
        DrgFreeDraginfo(info);
    });
}
