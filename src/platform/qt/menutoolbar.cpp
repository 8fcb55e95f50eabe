// The toolbar: a menu of bitmap items in one row of flat buttons showing the
// decoded 24 x 24 bitmaps; separators are small gaps, so a double separator
// sets groups apart. An item whose bitmap the resources lack shows a short
// text instead ("HTML" for the HTML clean-up, else its command number).
#include "menubitmap.h"
#include "menuwidgets.h"
#include "pmres.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kPictureSize = 24;
constexpr int kSeparatorGap = 4;

struct MissingPicture {
    SHORT id;
    const char* label;
    const char* tip;
};
constexpr MissingPicture kMissing[] = {{903, "HTML", "HTML clean-up"}};

// The name of the command in the frame's other menus ("Save ~As..." -> "Save As").
QString CommandName(QWidget* toolbar, SHORT id)
{
    QWidget* frame = toolbar->parentWidget();
    if (!frame)
        return QString();
    std::function<QString(const std::vector<MenuItem>&)> find = [&](const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (item.id == id && (item.style & MIS_TEXT))
                return MenuPlainText(item.text);
            if (QString name = find(item.children); !name.isEmpty())
                return name;
        }
        return QString();
    };
    for (QObject* child : frame->children())
        if (auto menu = dynamic_cast<MenuWidget*>(child); menu && menu != toolbar)
            if (QString name = find(menu->items); !name.isEmpty())
                return name;
    return QString();
}

class Toolbar : public MenuWidget {
public:
    Toolbar(HWND hwnd, QWidget* parent, const MENUTEMPLATE& tmpl) : MenuWidget(hwnd, parent)
    {
        auto layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(0);
        for (ULONG i = 0; i < tmpl.count; ++i) {
            const MENUTEMPLATEITEM& t = tmpl.items[i];
            MenuItem item;
            item.style = t.afStyle;
            item.attribute = t.afAttribute;
            item.id = t.id;
            item.text = t.text ? t.text : "";
            items.push_back(item);
            if (item.style & MIS_SEPARATOR) {
                buttons_.push_back(nullptr);
                layout->addSpacing(kSeparatorGap);
                continue;
            }
            QToolButton* button = MakeButton(item);
            buttons_.push_back(button);
            layout->addWidget(button);
        }
        layout->addStretch(1);
    }

    int HeightForWidth(int) const override { return sizeHint().height(); }

    void EnterKeyboardMode() override
    {
        keyboard_ = true;
        FocusButton(0, +1);
    }
    void LeaveKeyboardMode() override { keyboard_ = false; }
    bool InKeyboardMode() const override { return keyboard_; }

    QRect ItemRect(int index) const override
    {
        QToolButton* b = index >= 0 && std::size_t(index) < buttons_.size() ? buttons_[std::size_t(index)] : nullptr;
        return b ? b->geometry() : QRect();
    }

    void ItemChanged(MenuItem& item) override
    {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (&items[i] == &item && buttons_[i]) {
                buttons_[i]->setEnabled(!(item.attribute & MIA_DISABLED));
                buttons_[i]->setCheckable(item.attribute & MIA_CHECKED);
                buttons_[i]->setChecked(item.attribute & MIA_CHECKED);
            }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const int index = IndexOf(watched);
        if (index < 0)
            return false;
        if (e->type() == QEvent::FocusOut && keyboard_) {
            QWidget* next = QApplication::focusWidget();
            if (!next || IndexOf(next) < 0)
                keyboard_ = false;
            return false;
        }
        if (e->type() != QEvent::KeyPress || !keyboard_)
            return false;
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Left:
            FocusButton(index - 1, -1);
            return true;
        case Qt::Key_Right:
            FocusButton(index + 1, +1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            buttons_[std::size_t(index)]->click();
            return true;
        case Qt::Key_Escape:
            EndKeyboard();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            PassKeyboard();
            return true;
        default:
            return false;
        }
    }

private:
    QToolButton* MakeButton(const MenuItem& item)
    {
        auto button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(kPictureSize, kPictureSize));
        button->installEventFilter(this);
        QString tip = CommandName(this, item.id);
        const ResBitmap* bitmap = nullptr;
        if (item.text.size() > 1 && item.text[0] == '#')
            bitmap = ResFindBitmap(ULONG(std::strtoul(item.text.c_str() + 1, nullptr, 10)));
        QImage picture = bitmap ? DecodeBitmap(bitmap->data, bitmap->size) : QImage();
        if (!picture.isNull()) {
            button->setIcon(QIcon(QPixmap::fromImage(picture)));
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        } else {
            QString label = QString::number(item.id);
            for (const MissingPicture& m : kMissing)
                if (m.id == item.id) {
                    label = QString::fromLatin1(m.label);
                    if (tip.isEmpty())
                        tip = QString::fromLatin1(m.tip);
                }
            button->setText(label);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            QFont font = button->font();
            font.setBold(true);
            font.setPixelSize(kPictureSize / 2 - 1);
            button->setFont(font);
        }
        button->setToolTip(tip);
        button->setEnabled(!(item.attribute & MIA_DISABLED));
        // Every button as high as a picture button, so the row stays even.
        QToolButton probe;
        probe.setAutoRaise(true);
        probe.setIconSize(QSize(kPictureSize, kPictureSize));
        probe.setIcon(QIcon(QPixmap(kPictureSize, kPictureSize)));
        const QSize pictureButton = probe.sizeHint();
        button->setMinimumSize(pictureButton);
        button->setMaximumHeight(pictureButton.height());
        const SHORT id = item.id;
        connect(button, &QToolButton::clicked, this, [this, id] {
            for (const MenuItem& i : items)
                if (i.id == id && !(i.style & MIS_SEPARATOR)) {
                    if (keyboard_)
                        EndKeyboard();
                    Choose(i);
                    return;
                }
        });
        return button;
    }

    int IndexOf(QObject* o) const
    {
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            if (buttons_[i] && buttons_[i] == o)
                return int(i);
        return -1;
    }

    // Focuses the first enabled button from index on in direction step, wrapping.
    void FocusButton(int index, int step)
    {
        const int n = int(buttons_.size());
        for (int k = 0; k < n; ++k) {
            const int i = ((index + k * step) % n + n) % n;
            if (buttons_[std::size_t(i)] && buttons_[std::size_t(i)]->isEnabled()) {
                buttons_[std::size_t(i)]->setFocus(Qt::ShortcutFocusReason);
                return;
            }
        }
    }

    std::vector<QToolButton*> buttons_; // per item; nullptr for separators
    bool keyboard_ = false;
};

} // namespace

QWidget* CreateToolbar(HWND hwnd, QWidget* parent, const MENUTEMPLATE& tmpl)
{
    return new Toolbar(hwnd, parent, tmpl);
}
