// What both menu widgets share: the flow of items into rows, keyboard mode,
// choosing an item, and the keyboard's way into a frame's menu windows.
//
// Keyboard: F10 gives the keyboard to the frame's first menu window (the text
// menu bar) with its first item selected; F10 or Tab there passes it on to the
// next one (the toolbar), and from the last one back to the window that had
// the focus. Esc leaves at once. Alt and a pull-down's mnemonic letter opens
// that pull-down.
#include "menuwidgets.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>

// ---- Keyboard across the menu windows of one frame ----------------------------------

namespace {

class MenuKeys : public QObject {
public:
    explicit MenuKeys(QWidget* window) : QObject(window), window_(window)
    {
        auto f10 = new QShortcut(QKeySequence(Qt::Key_F10), window, nullptr, nullptr, Qt::WindowShortcut);
        connect(f10, &QShortcut::activated, this, [this] { Next(); });
    }

    static MenuKeys* Of(QWidget* window)
    {
        for (QObject* child : window->children())
            if (auto keys = dynamic_cast<MenuKeys*>(child))
                return keys;
        return new MenuKeys(window);
    }

    void Add(MenuWidget* menu)
    {
        menus_.push_back(menu);
        for (const MenuItem& item : menu->items) {
            QChar letter = MenuMnemonic(item.text).toUpper();
            if (letter.isNull() || !(item.style & MIS_TEXT))
                continue;
            auto alt = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(letter.unicode())), window_, nullptr, nullptr,
                                     Qt::WindowShortcut);
            QPointer<MenuWidget> target = menu;
            connect(alt, &QShortcut::activated, this, [this, target, letter] {
                if (!target || !target->isVisible())
                    return;
                Remember();
                LeaveAll();
                target->OpenByMnemonic(letter);
            });
        }
    }

    // F10: to the next menu window, or back to the window after the last.
    void Next()
    {
        Prune();
        int current = -1;
        for (std::size_t i = 0; i < menus_.size(); ++i)
            if (menus_[i]->InKeyboardMode())
                current = int(i);
        if (current < 0)
            Remember();
        else
            menus_[std::size_t(current)]->LeaveKeyboardMode();
        for (std::size_t i = std::size_t(current + 1); i < menus_.size(); ++i) {
            if (menus_[i]->isVisible()) {
                menus_[i]->EnterKeyboardMode();
                return;
            }
        }
        Restore();
    }

    void End()
    {
        LeaveAll();
        Restore();
    }

private:
    void Prune()
    {
        std::erase_if(menus_, [](const QPointer<MenuWidget>& m) { return m.isNull(); });
    }
    void LeaveAll()
    {
        Prune();
        for (auto& m : menus_)
            if (m->InKeyboardMode())
                m->LeaveKeyboardMode();
    }
    // The focus to give back, unless it already is in one of the menus.
    void Remember()
    {
        QWidget* focus = QApplication::focusWidget();
        for (auto& m : menus_)
            if (focus && (focus == m || m->isAncestorOf(focus)))
                return;
        restore_ = focus;
    }
    void Restore()
    {
        if (restore_)
            restore_->setFocus(Qt::OtherFocusReason);
    }

    QWidget* window_;
    std::vector<QPointer<MenuWidget>> menus_;
    QPointer<QWidget> restore_;
};

MenuKeys* KeysOf(QWidget* menu)
{
    QWidget* window = menu->window();
    return window && window != menu ? MenuKeys::Of(window) : nullptr;
}

} // namespace

void AddToFrameKeys(MenuWidget* menu)
{
    if (MenuKeys* keys = KeysOf(menu))
        keys->Add(menu);
}

// ---- Rows of items ----------------------------------------------------------------------

std::vector<QRect> FlowLayout(const std::vector<QSize>& sizes, int width, const FlowMargins& margins, int* height)
{
    int rowHeight = 0;
    for (const QSize& s : sizes)
        rowHeight = std::max(rowHeight, s.height());
    const int left = margins.left;
    const int right = std::max(width - margins.right, left);
    std::vector<QRect> rects;
    int x = left, y = margins.top;
    for (const QSize& s : sizes) {
        const bool gap = s.height() == 0;
        if (x > left && x + s.width() > right) {
            x = left;
            y += rowHeight;
        }
        if (gap && x == left) {
            rects.emplace_back(x, y, 0, 0);
            continue;
        }
        rects.emplace_back(x, y, s.width(), gap ? 0 : rowHeight);
        x += s.width() + margins.spacing;
    }
    if (height)
        *height = sizes.empty() ? 0 : y + rowHeight + margins.bottom;
    return rects;
}

// ---- The widget's keyboard mode and choices --------------------------------------------

MenuWidget::MenuWidget(HWND hwnd, MenuData& data, QWidget* parent) : QWidget(parent), items(data.items), hwnd_(hwnd) {}

void MenuWidget::EnterKeyboardMode()
{
    keyboard_ = true;
    Select(0, +1);
}

void MenuWidget::LeaveKeyboardMode()
{
    keyboard_ = false;
    selected_ = -1;
    KeyboardModeEnded();
    update();
}

bool MenuWidget::Selectable(int index) const
{
    const MenuItem& item = items[std::size_t(index)];
    return !(item.style & MIS_SEPARATOR) && !(item.attribute & MIA_DISABLED);
}

void MenuWidget::Select(int index, int step)
{
    const int n = int(items.size());
    for (int k = 0; k < n; ++k) {
        const int i = ((index + k * step) % n + n) % n;
        if (Selectable(i)) {
            selected_ = i;
            ShowSelection();
            return;
        }
    }
}

bool MenuWidget::KeyboardKey(int key)
{
    if (!keyboard_)
        return false;
    switch (key) {
    case Qt::Key_Left:
        Select(selected_ - 1, -1);
        return true;
    case Qt::Key_Right:
        Select(selected_ + 1, +1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selected_ >= 0)
            ActivateSelected();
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

void MenuWidget::FocusLeft()
{
    QWidget* next = QApplication::focusWidget();
    if (keyboard_ && !(next && (next == this || isAncestorOf(next))))
        LeaveKeyboardMode();
}

void MenuWidget::Choose(const MenuItem& item)
{
    if ((item.style & (MIS_SUBMENU | MIS_SEPARATOR)) || (item.attribute & MIA_DISABLED))
        return;
    HWND owner = hwnd_->owner ? hwnd_->owner : hwnd_->parent;
    WinPostMsg(owner, WM_COMMAND, MPFROM2SHORT(USHORT(item.id), 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

void MenuWidget::PassKeyboard()
{
    if (MenuKeys* keys = KeysOf(this))
        keys->Next();
}

void MenuWidget::EndKeyboard()
{
    if (MenuKeys* keys = KeysOf(this))
        keys->End();
    else
        LeaveKeyboardMode();
}

