// For start-up benchmarks: with QUORVANE_EXIT_AFTER_PAINT set, the program
// ends as soon as the edit control has painted its first screen.
#include "windowimpl.h"

#include <QApplication>
#include <QEvent>
#include <cstdlib>

namespace {

class ExitAfterPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto widget = qobject_cast<QWidget*>(watched);
            HWND hwnd = nullptr;
            for (QWidget* w = widget; w && !hwnd; w = w->parentWidget())
                hwnd = HwndOf(w);
            if (hwnd && hwnd->className == WC_MLE) {
                // Let this paint finish first.
                QMetaObject::invokeMethod(qApp, [] { std::_Exit(0); }, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

} // namespace

void InstallBenchHooks()
{
    if (std::getenv("QUORVANE_EXIT_AFTER_PAINT"))
        qApp->installEventFilter(new ExitAfterPaint);
}
