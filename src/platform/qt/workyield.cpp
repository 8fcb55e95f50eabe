// Yielding to the window system in the middle of long work on the main
// thread: everything but the user's input is handled, so windows keep
// painted; the input is refused, or for Esc remembered.
#include "qt/windowinternals.h"
#include "qt/workyield.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

namespace {

class InputRefusal : public QObject {
public:
    bool escPressed = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                escPressed = true;
            else
                WinAlarm(HWND_DESKTOP, WA_WARNING);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Close:
        case QEvent::Drop:
            WinAlarm(HWND_DESKTOP, WA_WARNING);
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }
};

InputRefusal* refusal = nullptr;
bool yielding = false;

} // namespace

BOOL WinYieldDuringWork(HAB)
{
    if (!refusal) {
        refusal = new InputRefusal;
        qApp->installEventFilter(refusal);
    }
    yielding = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    yielding = false;
    return refusal->escPressed ? TRUE : FALSE;
}

void WinEndWork(HAB)
{
    delete refusal; // removes it from the application's filters
    refusal = nullptr;
}

bool InWorkYield()
{
    return yielding;
}
