// Hooks for benchmarks and the documentation, switched on by the environment:
// QUORVANE_EXIT_AFTER_PAINT ends the program as soon as the edit control has
// painted its first screen after the file on the command line is wholly in;
// QUORVANE_EXIT_AFTER_FIRST_PAINT at its first paint, which for a large file
// comes while it is still being read; QUORVANE_SCREENSHOT=FILE.png saves a picture of
// the main window once it is shown and painted, then quits (WM_QUIT, so no
// close sequence runs and no settings are written).
#include "init/benchhooks.h"
#include "qt/windowinternals.h"
#include "qt/workyield.h"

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
public:
    explicit ExitAfterPaint(bool first) : first_(first)
    {
        // A paint during a load that yields shows only part of the text:
        // then the program ends once the load is over, on the main loop.
        if (!first_) {
            auto* poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, [this] {
                if (paintedDuringWork_ && !InWorkYield())
                    std::_Exit(0);
            });
            poll->start(1);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            HWND hwnd = HwndAtOrAbove(qobject_cast<QWidget*>(watched));
            if (!hwnd || hwnd->className != WC_MLE)
                return false;
            if (!first_ && InWorkYield())
                paintedDuringWork_ = true;
            else // let this paint finish first
                QMetaObject::invokeMethod(qApp, [] { std::_Exit(0); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool first_;
    bool paintedDuringWork_ = false;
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
    if (std::getenv("QUORVANE_EXIT_AFTER_FIRST_PAINT"))
        qApp->installEventFilter(new ExitAfterPaint(true));
    else if (std::getenv("QUORVANE_EXIT_AFTER_PAINT"))
        qApp->installEventFilter(new ExitAfterPaint(false));
    if (const char* file = std::getenv("QUORVANE_SCREENSHOT"); file && *file)
        ScheduleScreenshot(QString::fromLocal8Bit(file));
}
