// A picture of the main window for the documentation: with the environment
// variable QUORVANE_SCREENSHOT=FILE.png, the frame that loads a menu is
// saved to FILE.png once it has been shown and painted, and the program then
// quits (WM_QUIT, so no close sequence runs and no settings are written).
// Used by scripts/screenshot; without the variable nothing happens.
#include "menuwidgets.h"

#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

void ScheduleScreenshot(HWND hwndFrame)
{
    static bool scheduled = false;
    const char* path = std::getenv("QUORVANE_SCREENSHOT");
    if (scheduled || !path || !*path)
        return;
    scheduled = true;
    // Start-up shows the frame and loads the file before its loop runs; the
    // delay lets the window system map and paint it.
    QTimer::singleShot(1500, [hwndFrame, file = QString::fromLocal8Bit(path)] {
        QWidget* frame = WidgetOf(hwndFrame);
        const bool saved = frame && frame->grab().save(file, "PNG");
        std::fprintf(stderr, saved ? "quorvane: saved %s\n" : "quorvane: could not save %s\n", qPrintable(file));
        WinPostMsg(hwndFrame, WM_QUIT, nullptr, nullptr);
    });
}
