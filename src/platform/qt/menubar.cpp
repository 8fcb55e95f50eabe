// The text menu bar: its items flow left to right and wrap onto further rows
// when the bar is too narrow (QMenuBar cannot wrap); each opens a QMenu
// pull-down that shows the key hints right-aligned without binding them.
#include "menuwidgets.h"

#include <QAction>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>

namespace {

// Draws the items itself and runs their pull-downs. Layout works out the rectangles afresh from
// the current width, so painting, hit tests and pull-down positions agree. Clicks, mnemonics and
// the keyboard selection all lead to Activate, which opens an item's pull-down or, if it has none,
// chooses the item. An open pull-down receives the input, so eventFilter watches it and uses
// SwitchTo to move along the bar. PopupHidden runs whenever a top-level pull-down hides; it resets
// open_ and decides whether keyboard mode goes on. open_ is either -1 or the index of an item that
// has a popup.
class TextMenuBar : public MenuWidget {
public:
    TextMenuBar(HWND hwnd, MenuData& data, QWidget* parent, const MENUTEMPLATE& tmpl)
        : MenuWidget(hwnd, data, parent)
    {
        // Without tracking, Qt reports moves only while a button is held, and hot_ would not
        // follow the mouse.
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        for (ULONG i = 0; i < tmpl.count; ++i)
            items.push_back(Build(tmpl.items[i], 0));
        // Pull-downs are connected by index, once the list is complete; items must keep their
        // positions from then on.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].popup)
                ConnectPopup(int(i));
    }

    QSize sizeHint() const override
    {
        int height = 0;
        // The largest width a widget can have keeps everything in one row, which gives the
        // preferred size.
        std::vector<QRect> rects = Layout(QWIDGETSIZE_MAX, &height);
        return QSize(rects.empty() ? 0 : rects.back().right() + Metric(QStyle::PM_MenuBarHMargin), height);
    }

    // Ignores case and takes the first match. The result is true also when the matching item has
    // no pull-down and was chosen at once.
    bool OpenByMnemonic(QChar letter) override
    {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (MenuMnemonic(items[i].text).toUpper() != letter.toUpper())
                continue;
            // Must be set before Activate, which ends keyboard mode for an item without a
            // pull-down, and so that PopupHidden later knows the mode was on.
            keyboard_ = true;
            selected_ = int(i);
            setFocus(Qt::ShortcutFocusReason);
            Activate(int(i), true);
            return true;
        }
        return false;
    }

    QRect ItemRect(int index) const override
    {
        std::vector<QRect> rects = Layout(width(), nullptr);
        return index >= 0 && std::size_t(index) < rects.size() ? rects[std::size_t(index)] : QRect();
    }

    void ItemChanged(MenuItem& item) override
    {
        // Only entries inside pull-downs have an action. Top-level items are drawn from their
        // data, so the repaint below is enough for them.
        if (item.action) {
            item.action->setText(MenuQtText(item.text));
            item.action->setEnabled(!(item.attribute & MIA_DISABLED));
            item.action->setCheckable(item.attribute & MIA_CHECKED);
            item.action->setChecked(item.attribute & MIA_CHECKED);
        }
        // A new text can change an item's width and with it the wrapping, so the parent layout has
        // to ask for the size again.
        updateGeometry();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QStyleOptionMenuItem empty;
        empty.initFrom(this);
        empty.menuItemType = QStyleOptionMenuItem::EmptyArea;
        empty.state = QStyle::State_None;
        empty.rect = rect();
        empty.menuRect = rect();
        style()->drawControl(QStyle::CE_MenuBarEmptyArea, &empty, &p, this);

        std::vector<QRect> rects = Layout(width(), nullptr);
        for (std::size_t i = 0; i < items.size(); ++i) {
            QStyleOptionMenuItem opt = Option(items[i]);
            opt.rect = rects[i];
            const int index = int(i);
            // The item under the mouse is highlighted only while no pull-down is open; otherwise
            // two items would look selected.
            if (index == open_ || index == selected_ || (index == hot_ && open_ < 0))
                opt.state |= QStyle::State_Selected;
            // Styles mark an item as pressed to highlight it; the keyboard's
            // item must show even with no pull-down open.
            if (index == open_ || index == selected_)
                opt.state |= QStyle::State_Sunken;
            style()->drawControl(QStyle::CE_MenuBarItem, &opt, &p, this);
        }
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        const int hot = ItemAt(e->position().toPoint());
        if (hot != hot_) {
            hot_ = hot;
            update();
        }
    }
    void leaveEvent(QEvent*) override
    {
        hot_ = -1;
        update();
    }
    // PopupHidden notes which pull-down closed and when. A press on the same item 50 ms later is
    // ignored, one after 300 ms opens it again, and a press on another item works at once.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        const int index = ItemAt(e->position().toPoint());
        // The press that closed this item's pull-down must not reopen it.
        if (index < 0 || (index == lastClosed_ && sinceClose_.isValid() && sinceClose_.elapsed() < 200))
            return;
        Activate(index, false);
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        // Down and Space open the selected pull-down as Enter does; a letter
        // opens the pull-down it is the mnemonic of.
        if (keyboard_ && (e->key() == Qt::Key_Down || e->key() == Qt::Key_Space)) {
            if (selected_ >= 0)
                ActivateSelected();
            // The key is consumed even when nothing is selected.
            return;
        }
        // The shared keyboard handling goes first; only a key it declines is tried as a mnemonic.
        if (KeyboardKey(e->key()))
            return;
        if (keyboard_ && !e->text().isEmpty() && OpenByMnemonic(e->text().at(0)))
            return;
        MenuWidget::keyPressEvent(e);
    }
    bool focusNextPrevChild(bool) override { return false; } // Tab is ours in keyboard mode

    void focusOutEvent(QFocusEvent* e) override
    {
        // Opening a pull-down takes the focus without ending the mode.
        if (open_ < 0 && e->reason() != Qt::PopupFocusReason)
            FocusLeft();
        MenuWidget::focusOutEvent(e);
    }

    void ShowSelection() override
    {
        setFocus(Qt::ShortcutFocusReason);
        update();
    }
    void ActivateSelected() override { Activate(selected_, true); }
    void KeyboardModeEnded() override
    {
        if (open_ >= 0)
            items[std::size_t(open_)].popup->hide();
    }

    // Only the pull-down that open_ names is handled; events of other watched objects pass
    // through. Returning true keeps an event from the pull-down.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto popup = qobject_cast<QMenu*>(watched);
        if (!popup || open_ < 0 || items[std::size_t(open_)].popup != popup)
            return false;
        if (e->type() == QEvent::KeyPress) {
            auto key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_Escape)
                escaped_ = true;
            else if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
                const int n = int(items.size());
                // Adding n - 1 steps left without a negative remainder: with 4 items, left from 0
                // gives 3, and right from 3 gives 0.
                const int next = (open_ + (key->key() == Qt::Key_Left ? n - 1 : 1)) % n;
                SwitchTo(next, true);
                return true;
            } else if (key->key() == Qt::Key_F10) {
                popup->hide();
                EndKeyboard();
                return true;
            }
        } else if (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonPress) {
            // The pull-down holds the mouse: moves and presses over the bar are ours.
            auto mouse = static_cast<QMouseEvent*>(e);
            // The event's own position is relative to the pull-down, so the global one is mapped
            // to the bar.
            const QPoint local = mapFromGlobal(mouse->globalPosition().toPoint());
            if (!rect().contains(local))
                return false;
            const int index = ItemAt(local);
            if (e->type() == QEvent::MouseButtonPress && index == open_) {
                popup->hide();
                return true;
            }
            if (index >= 0 && index != open_ && items[std::size_t(index)].popup) {
                SwitchTo(index, false);
                return true;
            }
            // A press elsewhere on the bar is swallowed, which leaves the pull-down open; moves
            // still reach it.
            return e->type() == QEvent::MouseButtonPress;
        }
        return false;
    }

private:
    // Builds an item and, recursively, its children. A null into means a top-level item, which
    // gets no action and keeps its pull-down in popup; below that, the submenu hangs on the item's
    // action. The bar is the parent of the QMenus and so deletes them.
    MenuItem Build(const MENUTEMPLATEITEM& t, QMenu* into)
    {
        MenuItem item;
        item.style = t.afStyle;
        item.attribute = t.afAttribute;
        item.id = t.id;
        item.text = t.text ? t.text : "";
        if (into) {
            if (item.style & MIS_SEPARATOR) {
                into->addSeparator();
            } else {
                item.action = into->addAction(MenuQtText(item.text));
                // The handler captures the id and not the item, because this local is moved or
                // copied into its list after the connection is made.
                const SHORT id = item.id;
                connect(item.action, &QAction::triggered, this, [this, id] { ChooseById(id); });
                ItemChanged(item);
            }
        }
        if ((item.style & MIS_SUBMENU) && t.submenu) {
            QMenu* popup = new QMenu(this);
            if (!into)
                item.popup = popup;
            else
                item.action->setMenu(popup);
            for (ULONG i = 0; i < t.submenu->count; ++i)
                item.children.push_back(Build(t.submenu->items[i], popup));
        }
        return item;
    }

    void ConnectPopup(int index)
    {
        QMenu* popup = items[std::size_t(index)].popup;
        popup->installEventFilter(this);
        connect(popup, &QMenu::aboutToHide, this, [this, index] { PopupHidden(index); });
    }

    void ChooseById(SHORT id)
    {
        const bool wasKeyboard = keyboard_;
        for (const MenuItem& top : items)
            for (const MenuItem& item : top.children)
                if (item.id == id && !(item.style & MIS_SEPARATOR)) {
                    if (wasKeyboard)
                        EndKeyboard();
                    Choose(item);
                    return;
                }
    }

    // Opens the item's pull-down, or chooses an item without one.
    void Activate(int index, bool selectFirst)
    {
        MenuItem& item = items[std::size_t(index)];
        if (!item.popup) {
            if (keyboard_)
                EndKeyboard();
            Choose(item);
            return;
        }
        // Set before the pull-down shows, because showing it can take the focus, and focusOutEvent
        // ends keyboard mode only while open_ is negative.
        open_ = index;
        update();
        const QRect r = ItemRect(index);
        // bottomLeft() is still inside the rectangle: an item at y 0 with height 22 has its bottom
        // at 21, so the pull-down starts at 22.
        item.popup->popup(mapToGlobal(r.bottomLeft() + QPoint(0, 1)));
        if (selectFirst)
            for (QAction* a : item.popup->actions())
                if (!a->isSeparator() && a->isEnabled()) {
                    item.popup->setActiveAction(a);
                    break;
                }
    }

    // Needs an open pull-down. hide() runs PopupHidden before it returns, and switching_ keeps
    // that call from ending keyboard mode between the two pull-downs.
    void SwitchTo(int index, bool selectFirst)
    {
        switching_ = true;
        items[std::size_t(open_)].popup->hide();
        switching_ = false;
        if (keyboard_)
            selected_ = index;
        Activate(index, selectFirst);
    }

    void PopupHidden(int index)
    {
        if (open_ == index)
            open_ = -1;
        lastClosed_ = index;
        sinceClose_.start();
        // In keyboard mode, Escape returns to the bar with the item still selected, while any
        // other closing ends the mode. During a switch neither happens.
        if (!switching_) {
            if (escaped_ && keyboard_) {
                selected_ = index;
                setFocus(Qt::ShortcutFocusReason);
            } else if (keyboard_) {
                EndKeyboard();
            }
        }
        // Cleared on every closing, so that an Escape does not affect how the next pull-down's
        // closing is treated.
        escaped_ = false;
        update();
    }

    int Metric(QStyle::PixelMetric m) const { return style()->pixelMetric(m, nullptr, this); }

    QStyleOptionMenuItem Option(const MenuItem& item) const
    {
        QStyleOptionMenuItem opt;
        opt.initFrom(this);
        opt.palette = palette();
        opt.state = QStyle::State_None;
        if (isEnabled() && !(item.attribute & MIA_DISABLED))
            opt.state |= QStyle::State_Enabled;
        opt.menuItemType = QStyleOptionMenuItem::Normal;
        opt.checkType = QStyleOptionMenuItem::NotCheckable;
        // Only the part before the tab is shown; key hints do not appear on the bar.
        opt.text = MenuQtText(item.text).section(QLatin1Char('\t'), 0, 0);
        opt.menuRect = rect();
        return opt;
    }

    QSize ItemSize(const MenuItem& item) const
    {
        QStyleOptionMenuItem opt = Option(item);
        QSize size = fontMetrics().size(Qt::TextShowMnemonic, opt.text);
        size = style()->sizeFromContents(QStyle::CT_MenuBarItem, &opt, size, this);
        // Sets a minimum height only, the width stays: with a font height of 15 an item is at
        // least 19 high, whatever the style answers.
        return size.expandedTo(QSize(size.width(), fontMetrics().height() + 4));
    }

    // Sizes are passed in item order, and callers use rectangle i for item i. They pass a null
    // height when they need only the rectangles.
    std::vector<QRect> Layout(int cx, int* height) const override
    {
        const int frame = Metric(QStyle::PM_MenuBarPanelWidth);
        const int hmargin = Metric(QStyle::PM_MenuBarHMargin);
        const int vmargin = Metric(QStyle::PM_MenuBarVMargin);
        FlowMargins margins;
        margins.left = margins.right = frame + hmargin;
        margins.top = margins.bottom = frame + vmargin;
        margins.spacing = Metric(QStyle::PM_MenuBarItemSpacing);
        std::vector<QSize> sizes;
        for (const MenuItem& item : items)
            sizes.push_back(ItemSize(item));
        return FlowLayout(sizes, cx, margins, height);
    }

    // Returns -1 for a point in the margins or between items.
    int ItemAt(QPoint pos) const
    {
        std::vector<QRect> rects = Layout(width(), nullptr);
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (rects[i].contains(pos))
                return int(i);
        return -1;
    }

    int hot_ = -1;      // under the mouse
    int open_ = -1;     // whose pull-down shows
    // Together with sinceClose_, lets mousePressEvent recognise the press that closed a pull-down;
    // it keeps its value when another one opens.
    int lastClosed_ = -1;
    QElapsedTimer sinceClose_;
    bool escaped_ = false;
    // True only while SwitchTo hides the old pull-down.
    bool switching_ = false;
};

} // namespace

MenuWidget* CreateTextMenuBar(HWND hwnd, MenuData& data, QWidget* parent, const MENUTEMPLATE& tmpl)
{
    return new TextMenuBar(hwnd, data, parent, tmpl);
}
