// The toolbar: a menu of bitmap items as flat buttons showing the decoded
// 24 x 24 bitmaps, in a row that wraps onto more rows when narrow, as the text
// menu bar's items do; separators are small gaps, so a double separator sets
// groups apart. An item whose bitmap the resources lack shows a short text
// instead ("HTML" for the HTML clean-up, else its command number).
#include "menubitmap.h"
#include "menuwidgets.h"
#include "pmres.h"

#include <QEvent>
#include <QKeyEvent>
#include <QToolButton>
#include <cstdlib>
#include <functional>

namespace {

// Shows the items as child buttons, which do their own drawing and clicking. items and buttons_
// run in parallel, with a null button for a separator, so an index is good for both. The
// constructor fills them, resizeEvent places the buttons by Layout, and ItemChanged carries new
// attributes over to a button. Mouse clicks and ActivateSelected both arrive at the clicked
// handler set up in MakeButton, which finds the item by id and chooses it.
constexpr int kPictureSize = 24;
constexpr int kSeparatorGap = 4;
constexpr int kMargin = 2;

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
    // A std::function, because the lambda has to call itself for the children.
    std::function<QString(const std::vector<MenuItem>&)> find = [&](const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (item.id == id && (item.style & MIS_TEXT))
                return MenuPlainText(item.text);
            // An empty result counts as not found, and the search goes on with the next item.
            if (QString name = find(item.children); !name.isEmpty())
                return name;
        }
        return QString();
    };
    // Only menus that are already children of the frame are found, and the name is looked up while
    // the toolbar is being built. The text menu must therefore be created first for its names to
    // appear as tips.
    for (QObject* child : frame->children())
        if (auto menu = dynamic_cast<MenuWidget*>(child); menu && menu != toolbar)
            if (QString name = find(menu->items); !name.isEmpty())
                return name;
    return QString();
}

class Toolbar : public MenuWidget {
public:
    Toolbar(HWND hwnd, MenuData& data, QWidget* parent, const MENUTEMPLATE& tmpl)
        : MenuWidget(hwnd, data, parent)
    {
        for (ULONG i = 0; i < tmpl.count; ++i) {
            const MENUTEMPLATEITEM& t = tmpl.items[i];
            MenuItem item;
            item.style = t.afStyle;
            item.attribute = t.afAttribute;
            item.id = t.id;
            item.text = t.text ? t.text : "";
            items.push_back(item);
            buttons_.push_back(item.style & MIS_SEPARATOR ? nullptr : MakeButton(item));
        }
    }

    QSize sizeHint() const override
    {
        int height = 0;
        std::vector<QRect> rects = Layout(QWIDGETSIZE_MAX, &height);
        return QSize(rects.empty() ? 0 : rects.back().right() + 1 + kMargin, height);
    }

    // Reports where the button is now, so it is meaningful only after resizeEvent has placed it.
    // Separators and indexes out of range give a null rectangle.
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
    // The buttons have the focus in keyboard mode: their keys and focus are ours.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Events of objects other than the buttons pass through untouched.
        if (IndexOf(watched) < 0)
            return false;
        // The focus loss is noted but not consumed, so the button still handles it; a key press is
        // withheld from the button only if KeyboardKey used it.
        if (e->type() == QEvent::FocusOut)
            FocusLeft();
        return e->type() == QEvent::KeyPress && KeyboardKey(static_cast<QKeyEvent*>(e)->key());
    }

    void resizeEvent(QResizeEvent*) override
    {
        std::vector<QRect> rects = Layout(width(), nullptr);
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            if (buttons_[i])
                buttons_[i]->setGeometry(rects[i]);
    }

    // False for separators and disabled buttons. The index must be within range.
    bool Selectable(int index) const override
    {
        QToolButton* button = buttons_[std::size_t(index)];
        return button && button->isEnabled();
    }
    // This and ActivateSelected use the button unchecked, so selected_ must name an item that has
    // one.
    void ShowSelection() override { buttons_[std::size_t(selected_)]->setFocus(Qt::ShortcutFocusReason); }
    void ActivateSelected() override { buttons_[std::size_t(selected_)]->click(); }

private:
    QToolButton* MakeButton(const MenuItem& item)
    {
        auto button = new QToolButton(this);
        button->setAutoRaise(true);
        // Clicking or tabbing does not move the focus to a button; ShowSelection can still do so,
        // because setFocus() ignores the policy.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(kPictureSize, kPictureSize));
        button->installEventFilter(this);
        QString tip = CommandName(this, item.id);
        const ResBitmap* bitmap = nullptr;
        // The text must be '#' and at least one more character: "#12" asks for bitmap 12, anything
        // else counts as having no picture.
        if (item.text.size() > 1 && item.text[0] == '#')
            bitmap = ResFindBitmap(ULONG(std::strtoul(item.text.c_str() + 1, nullptr, 10)));
        QImage picture = bitmap ? DecodeBitmap(bitmap->data, bitmap->size) : QImage();
        // A bitmap that is found but cannot be decoded is treated like a missing one.
        if (!picture.isNull()) {
            button->setIcon(QIcon(QPixmap::fromImage(picture)));
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        } else {
            // The command number is the fallback, replaced when kMissing has a label for it.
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
            // 24 / 2 - 1 gives 11 pixels, so the text fits within the height of a picture button.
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
        // Only the height is fixed: a longer label may make a button wider than a picture button,
        // but not narrower or higher.
        button->setMinimumSize(pictureButton);
        button->setMaximumHeight(pictureButton.height());
        // The handler keeps the id because item refers to a local of the constructor that is gone
        // by the time of a click.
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

    // Returns -1 for anything that is not one of the buttons; null entries are skipped, so a
    // separator is never found.
    int IndexOf(QObject* o) const
    {
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            if (buttons_[i] && buttons_[i] == o)
                return int(i);
        return -1;
    }

    // Each button at its fixed size, each separator a gap.
    std::vector<QRect> Layout(int cx, int* height) const override
    {
        std::vector<QSize> sizes;
        // sizeHint() does not take the limits set in MakeButton into account, so they are applied
        // here. If a picture button is 30 x 30, a label hinting 40 x 20 becomes 40 x 30. A
        // separator has width but no height and so does not make its row higher.
        for (QToolButton* button : buttons_)
            sizes.push_back(button ? button->sizeHint().expandedTo(button->minimumSize()).boundedTo(button->maximumSize())
                                   : QSize(kSeparatorGap, 0));
        FlowMargins margins;
        margins.left = margins.top = margins.right = margins.bottom = kMargin;
        return FlowLayout(sizes, cx, margins, height);
    }

    std::vector<QToolButton*> buttons_; // per item; nullptr for separators
};

} // namespace

MenuWidget* CreateToolbar(HWND hwnd, MenuData& data, QWidget* parent, const MENUTEMPLATE& tmpl)
{
    return new Toolbar(hwnd, data, parent, tmpl);
}
