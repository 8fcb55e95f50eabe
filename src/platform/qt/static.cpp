// The static text control: one line of text, drawn left-aligned and, with
// DT_VCENTER, vertically centred. Setting its text is cheap: it only repaints.
#include "frame.h"
#include "platform_init.h"

#include <QPainter>

namespace {

class StaticWidget : public QWidget {
public:
    StaticWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        int flags = Qt::AlignLeft | Qt::TextSingleLine;
        flags |= (hwnd_->style & DT_VCENTER) ? Qt::AlignVCenter : (hwnd_->style & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
        p.drawText(rect(), flags, QString::fromLocal8Bit(hwnd_->text.c_str()));
    }

private:
    HWND hwnd_;
};

QWidget* CreateStatic(HWND hwnd, QWidget* parent, PVOID)
{
    return new StaticWidget(hwnd, parent);
}

MRESULT StaticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_SETWINDOWPARAMS) {
        MRESULT result = DefaultWindowParams(hwnd, msg, static_cast<WNDPARAMS*>(mp1));
        if (QWidget* w = WidgetOf(hwnd))
            w->update();
        return result;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace

void RegisterStaticClass()
{
    RegisterControlClass(WC_STATIC, {StaticProc, CreateStatic});
}
