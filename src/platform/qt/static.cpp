// The static text control: one line of text, drawn left-aligned and, with
// DT_VCENTER, vertically centred; with DT_WORDBREAK, as many lines as the
// text needs at its width. A text too long for it keeps its start and its
// end (where a reason usually stands) and shows whole as its tooltip.
// Setting its text is cheap: it only repaints. With SS_NOTIFY a click on it
// is told to its owner.
// Its state is the window's text and style, both in the window record, so it
// needs no instance data of its own.
#include "frame.h"
#include "dialogclass.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace {

// The widget draws the record's text as the style says.
class StaticWidget : public QWidget {
public:
    StaticWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const Qt::Alignment horizontal = (hwnd_->style & DT_CENTER)  ? Qt::AlignHCenter
                                         : (hwnd_->style & DT_RIGHT) ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
        const Qt::Alignment vertical = (hwnd_->style & DT_VCENTER) ? Qt::AlignVCenter
                                       : (hwnd_->style & DT_BOTTOM) ? Qt::AlignBottom
                                                                    : Qt::AlignTop;
        if (Wraps()) {
            QTextOption option(horizontal | vertical);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            p.drawText(QRectF(rect()), Text(), option);
            return;
        }
        p.drawText(rect(), horizontal | vertical | Qt::TextSingleLine,
                   fontMetrics().elidedText(Text(), Qt::ElideMiddle, width()));
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (!(hwnd_->style & SS_NOTIFY) || e->button() != Qt::LeftButton || !hwnd_->owner)
            return QWidget::mousePressEvent(e);
        WinPostMsg(hwnd_->owner, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(hwnd_->id), SN_CLICKED), nullptr);
    }

    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::ToolTip)
            return QWidget::event(e);
        const QString text = Text();
        if (Wraps() ? WrappedHeight(text) > height() : fontMetrics().horizontalAdvance(text) > width())
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text, this);
        else
            QToolTip::hideText();
        return true;
    }

private:
    QString Text() const { return QString::fromLocal8Bit(hwnd_->text.c_str()); }
    bool Wraps() const { return (hwnd_->style & DT_WORDBREAK) != 0; }
    // The height of the text laid out at the control's width, as drawn.
    int WrappedHeight(const QString& text) const
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QTextLayout layout(text, font());
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width());
            height += line.height();
        }
        layout.endLayout();
        return static_cast<int>(std::ceil(height));
    }

    HWND hwnd_;
};

QWidget* CreateStatic(HWND hwnd, QWidget* parent, PVOID)
{
    return new StaticWidget(hwnd, parent);
}

MRESULT SetStaticText(HWND hwnd, WNDPARAMS* params)
{
    MRESULT result = DefaultWindowParams(hwnd, WM_SETWINDOWPARAMS, params);
    if (QWidget* w = WidgetOf(hwnd))
        w->update();
    return result;
}

MRESULT StaticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_SETWINDOWPARAMS:
        return SetStaticText(hwnd, static_cast<WNDPARAMS*>(mp1));
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace

void RegisterStaticClass()
{
    RegisterControlClass(WC_STATIC, {StaticProc, CreateStatic});
}
