// The message queue and loop, sent and posted messages, timers, and the
// default window procedure.
#include "windowinternals.h"
#include "frame.h"
#include "handoff.h"
#include "layerstart.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <optional>
#include <mutex>

namespace {

// Posted messages wait here; a Qt event wakes the main thread for them.
class PostedQueue : public QObject {
public:
    std::mutex mutex;
    std::deque<QMSG> messages;
    bool inTopLevelWait = false;

    std::optional<QMSG> Pop(bool includeQuit)
    {
        std::lock_guard lock(mutex);
        for (auto it = messages.begin(); it != messages.end(); ++it) {
            if (it->msg == WM_QUIT && !includeQuit)
                continue;
            QMSG m = *it;
            messages.erase(it);
            return m;
        }
        return std::nullopt;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // Inside a modal window's loop the program's own loop is not running:
        // deliver posted messages here, all but WM_QUIT, which ends that loop.
        if (!inTopLevelWait || QThread::currentThread()->loopLevel() > 0)
            while (auto m = Pop(false))
                CallProc(m->hwnd, m->msg, m->mp1, m->mp2);
        return true;
    }
};

PostedQueue* Queue()
{
    static PostedQueue* queue = [] {
        auto q = new PostedQueue;
        q->moveToThread(QCoreApplication::instance()->thread());
        return q;
    }();
    return queue;
}

int g_argc = 1;
char g_arg0[] = "quorvane";
char* g_argv[] = {g_arg0, nullptr};

} // namespace

LayerStart StartWindowLayer()
{
    // A worker registering for sending: the main thread set everything up.
    if (QCoreApplication::instance() && !handoff::IsMainThread())
        return LayerStart::AlreadyStarted;
    const bool platformNamed = std::getenv("QT_QPA_PLATFORM") != nullptr;
    // Without a display Qt would abort the process; the caller says why instead.
    if (!QCoreApplication::instance() && !platformNamed && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return LayerStart::NoDisplay;
    // Plain Wayland does not let a program place its window, so a stored
    // position could not apply: prefer the X server where one is reachable.
    if (!platformNamed && std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "xcb", 0);
    if (!QCoreApplication::instance())
        new QApplication(g_argc, g_argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Queue();
    handoff::SetMainThread();
    // However the program ends, no worker is left waiting for a send.
    static const bool closeAtExit = std::atexit(handoff::Close) == 0;
    (void)closeAtExit;
    return LayerStart::Started;
}

BOOL WinTerminate(HAB)
{
    if (handoff::IsMainThread())
        handoff::Close();
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB, LONG)
{
    return 1;
}

// The main thread's queue ends the program's messages: senders waiting on
// other threads are released with a zero result, and later sends return one
// at once. A worker's queue is nothing of its own.
BOOL WinDestroyMsgQueue(HMQ)
{
    if (!handoff::IsMainThread())
        return TRUE;
    handoff::Close();
    std::lock_guard lock(Queue()->mutex);
    Queue()->messages.clear();
    return TRUE;
}

MsgWait GetMsgUnless(QMSG* pqmsg, bool (*done)(void* context), void* context)
{
    PostedQueue* queue = Queue();
    for (;;) {
        if (done && done(context))
            return MsgWait::Done;
        if (auto m = queue->Pop(true)) {
            *pqmsg = *m;
            return m->msg == WM_QUIT ? MsgWait::Quit : MsgWait::Message;
        }
        // Returns once it has handled some event, a nested loop included.
        queue->inTopLevelWait = true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        queue->inTopLevelWait = false;
    }
}

BOOL WinGetMsg(HAB, QMSG* pqmsg, HWND, ULONG, ULONG)
{
    return GetMsgUnless(pqmsg, nullptr, nullptr) == MsgWait::Message ? TRUE : FALSE;
}

BOOL WinPeekMsg(HAB, QMSG* pqmsg, HWND, ULONG, ULONG, ULONG fl)
{
    PostedQueue* queue = Queue();
    queue->inTopLevelWait = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    queue->inTopLevelWait = false;
    std::lock_guard lock(queue->mutex);
    if (queue->messages.empty())
        return FALSE;
    *pqmsg = queue->messages.front();
    if (fl & PM_REMOVE)
        queue->messages.pop_front();
    return TRUE;
}

MRESULT WinDispatchMsg(HAB, QMSG* pqmsg)
{
    return pqmsg ? CallProc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2) : nullptr;
}

// From another thread the procedure runs on the main thread through the
// hand-off while this one waits; 0 once the program is ending.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return OnMainThread([&] { return CallProc(hwnd, msg, mp1, mp2); });
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PostedQueue* queue = Queue();
    {
        std::lock_guard lock(queue->mutex);
        queue->messages.push_back(QMSG{hwnd, msg, mp1, mp2, 0, {0, 0}, 0});
    }
    QCoreApplication::postEvent(queue, new QEvent(QEvent::User));
    return TRUE;
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CONTEXTMENU:
        return IsRealWindow(hwnd) && hwnd->owner ? WinSendMsg(hwnd->owner, msg, mp1, mp2) : nullptr;
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return nullptr;
    case WM_SETWINDOWPARAMS:
    case WM_QUERYWINDOWPARAMS:
        return DefaultWindowParams(hwnd, msg, static_cast<WNDPARAMS*>(mp1));
    default:
        return nullptr;
    }
}

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG timeoutMs)
{
    if (!IsRealWindow(hwnd))
        return 0;
    QTimer*& timer = hwnd->timers[idTimer];
    if (!timer) {
        timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [hwnd, idTimer] {
            CallProc(hwnd, WM_TIMER, MPFROMSHORT(static_cast<USHORT>(idTimer)), nullptr);
        });
    }
    timer->start(static_cast<int>(timeoutMs));
    return idTimer;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG idTimer)
{
    if (!IsRealWindow(hwnd))
        return FALSE;
    auto it = hwnd->timers.find(idTimer);
    if (it == hwnd->timers.end())
        return FALSE;
    delete it->second;
    hwnd->timers.erase(it);
    return TRUE;
}
