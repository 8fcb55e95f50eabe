// Hooks for benchmarks and the documentation, switched on by the environment:
// QUORVANE_EXIT_AFTER_PAINT ends the program as soon as the edit control has
// painted its first screen; QUORVANE_SCREENSHOT=FILE.png saves a picture of
// the main window once it is shown and painted, then quits (WM_QUIT, so no
// close sequence runs and no settings are written).
#include "init/benchhooks.h"
#include "qt/windowimpl.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

HWND HwndAtOrAbove(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (HWND hwnd = HwndOf(w))
            return hwnd;
    return NULLHANDLE;
}

class ExitAfterPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            HWND hwnd = HwndAtOrAbove(qobject_cast<QWidget*>(watched));
            // Let this paint finish first.
            if (hwnd && hwnd->className == WC_MLE)
                QMetaObject::invokeMethod(qApp, [] { std::_Exit(0); }, Qt::QueuedConnection);
        }
        return false;
    }
};

void ScheduleScreenshot(const QString& file)
{
    // Start-up shows the frame and loads the file before its loop runs; the
    // delay lets the window system map and paint it.
    QTimer::singleShot(1500, [file] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            HWND hwnd = HwndOf(top);
            if (!hwnd || hwnd->className != WC_FRAME || !top->isVisible())
                continue;
            const bool saved = top->grab().save(file, "PNG");
            std::fprintf(stderr, saved ? "quorvane: saved %s\n" : "quorvane: could not save %s\n", qPrintable(file));
            WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
            return;
        }
    });
}

} // namespace

void InstallBenchHooks()
{
    if (std::getenv("QUORVANE_EXIT_AFTER_PAINT"))
        qApp->installEventFilter(new ExitAfterPaint);
    if (const char* file = std::getenv("QUORVANE_SCREENSHOT"); file && *file)
        ScheduleScreenshot(QString::fromLocal8Bit(file));
}
