// The menu window class: loading from templates, the class procedure (size
// negotiation and MM_* messages), and the keyboard's way into a frame's menus.
//
// Keyboard: F10 gives the keyboard to the frame's first menu window (the text
// menu bar); F10 or Tab there passes it on to the next one (the toolbar), and
// from the last one back to the window that had the focus. Esc leaves at
// once. Alt and a pull-down's mnemonic letter opens that pull-down.
#include "frame.h"
#include "menuclass.h"
#include "menusupport.h"
#include "menuwidgets.h"
#include "pmres.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <cstdlib>
#include <cstring>

// ---- Texts ---------------------------------------------------------------------------

namespace {

std::size_t HintStart(const std::string& text)
{
    return text.find_first_of("\b\t");
}

} // namespace

QString MenuQtText(const std::string& text)
{
    const std::size_t hint = HintStart(text);
    QString label;
    for (char c : text.substr(0, hint)) {
        if (c == '~')
            label += QLatin1Char('&');
        else if (c == '&')
            label += QStringLiteral("&&");
        else
            label += QString::fromLocal8Bit(&c, 1);
    }
    if (hint != std::string::npos)
        label += QLatin1Char('\t') + QString::fromLocal8Bit(text.substr(hint + 1));
    return label;
}

QChar MenuMnemonic(const std::string& text)
{
    const std::size_t tilde = text.find('~');
    if (tilde == std::string::npos || tilde + 1 >= text.size() || tilde >= HintStart(text))
        return QChar();
    return QChar::fromLatin1(text[tilde + 1]);
}

QString MenuPlainText(const std::string& text)
{
    std::string plain;
    for (char c : text.substr(0, HintStart(text)))
        if (c != '~')
            plain += c;
    while (!plain.empty() && plain.back() == '.')
        plain.pop_back();
    return QString::fromLocal8Bit(plain);
}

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

MenuWidget::MenuWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {}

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

// ---- The class ------------------------------------------------------------------------

namespace {

MenuWidget* MenuOf(HWND hwnd)
{
    return dynamic_cast<MenuWidget*>(WidgetOf(hwnd));
}

MenuItem* FindItem(std::vector<MenuItem>& items, SHORT id, bool deep)
{
    for (MenuItem& item : items) {
        if (item.id == id && !(item.style & MIS_SEPARATOR))
            return &item;
        if (deep)
            if (MenuItem* found = FindItem(item.children, id, true))
                return found;
    }
    return nullptr;
}

bool IsToolbar(const MENUTEMPLATE& tmpl)
{
    bool pictures = false;
    for (ULONG i = 0; i < tmpl.count; ++i) {
        if (tmpl.items[i].afStyle & MIS_TEXT)
            return false;
        pictures = pictures || (tmpl.items[i].afStyle & MIS_BITMAP);
    }
    return pictures;
}

QWidget* CreateMenu(HWND hwnd, QWidget* parent, PVOID ctlData)
{
    static const MENUTEMPLATE kEmpty{0, nullptr, 0};
    const MENUTEMPLATE& tmpl = ctlData ? *static_cast<const MENUTEMPLATE*>(ctlData) : kEmpty;
    QWidget* widget = IsToolbar(tmpl) ? CreateToolbar(hwnd, parent, tmpl) : CreateTextMenuBar(hwnd, parent, tmpl);
    if (MenuKeys* keys = parent ? MenuKeys::Of(parent->window()) : nullptr)
        keys->Add(static_cast<MenuWidget*>(widget));
    return widget;
}

MRESULT SetItemAttr(MenuWidget* menu, MPARAM mp1, MPARAM mp2)
{
    MenuItem* item = FindItem(menu->items, SHORT(SHORT1FROMMP(mp1)), SHORT2FROMMP(mp1) != 0);
    if (!item)
        return MRFROMLONG(FALSE);
    const USHORT mask = SHORT1FROMMP(mp2);
    item->attribute = USHORT((item->attribute & ~mask) | (SHORT2FROMMP(mp2) & mask));
    menu->ItemChanged(*item);
    return MRFROMLONG(TRUE);
}

MRESULT QueryItemText(MenuWidget* menu, MPARAM mp1, MPARAM mp2)
{
    MenuItem* item = FindItem(menu->items, SHORT(SHORT1FROMMP(mp1)), true);
    const USHORT cch = SHORT2FROMMP(mp1);
    auto buffer = static_cast<PSZ>(mp2);
    if (!item || !buffer || cch == 0)
        return MRFROMLONG(0);
    const std::size_t n = std::min<std::size_t>(item->text.size(), cch - 1u);
    std::memcpy(buffer, item->text.data(), n);
    buffer[n] = '\0';
    return MRFROMLONG(ULONG(n));
}

MRESULT MenuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    MenuWidget* menu = MenuOf(hwnd);
    if (!menu)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_ADJUSTWINDOWPOS:
        if (auto swp = static_cast<PSWP>(mp1))
            swp->cy = menu->HeightForWidth(swp->cx);
        return MRFROMLONG(0);
    case MM_QUERYITEMCOUNT:
        return MRFROMLONG(ULONG(menu->items.size()));
    case MM_ISITEMVALID:
        return MRFROMLONG(FindItem(menu->items, SHORT(SHORT1FROMMP(mp1)), SHORT2FROMMP(mp1) != 0) ? TRUE : FALSE);
    case MM_SETITEMATTR:
        return SetItemAttr(menu, mp1, mp2);
    case MM_QUERYITEMATTR: {
        MenuItem* item = FindItem(menu->items, SHORT(SHORT1FROMMP(mp1)), SHORT2FROMMP(mp1) != 0);
        return MRFROMLONG(item ? item->attribute & SHORT1FROMMP(mp2) : 0);
    }
    case MM_SETITEMTEXT: {
        MenuItem* item = FindItem(menu->items, SHORT(SHORT1FROMMP(mp1)), true);
        if (!item || !(item->style & MIS_TEXT))
            return MRFROMLONG(FALSE);
        item->text = mp2 ? static_cast<PCSZ>(mp2) : "";
        menu->ItemChanged(*item);
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMTEXT:
        return QueryItemText(menu, mp1, mp2);
    case MM_ITEMIDFROMPOSITION: {
        const USHORT index = SHORT1FROMMP(mp1);
        return MRFROMSHORT(index < menu->items.size() ? USHORT(menu->items[index].id) : USHORT(MIT_NONE));
    }
    case MM_ITEMPOSITIONFROMID:
        for (std::size_t i = 0; i < menu->items.size(); ++i)
            if (menu->items[i].id == SHORT(SHORT1FROMMP(mp1)))
                return MRFROMSHORT(USHORT(i));
        return MRFROMSHORT(USHORT(MIT_NONE));
    case MM_STARTMENUMODE:
        menu->EnterKeyboardMode();
        if (LONGFROMMP(mp1) && !menu->items.empty())
            menu->OpenByMnemonic(MenuMnemonic(menu->items.front().text));
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace

void RegisterMenuClass()
{
    RegisterControlClass(WC_MENU, {MenuProc, CreateMenu});
}

HWND WinLoadMenu(HWND hwndFrame, HMODULE, ULONG idMenu)
{
    const MENUTEMPLATE* tmpl = ResFindMenu(idMenu);
    if (!tmpl || !WidgetOf(hwndFrame))
        return NULLHANDLE;
    RegisterMenuClass(); // idempotent; WinInitialize normally did it
    HWND menu = WinCreateWindow(hwndFrame, WC_MENU, nullptr, WS_VISIBLE, 0, 0, 0, 0, hwndFrame, HWND_TOP, FID_MENU,
                                const_cast<MENUTEMPLATE*>(tmpl), nullptr);
    // A frame that already has a size makes room for its new menu now.
    if (menu && IsFrame(hwndFrame) && !WidgetOf(hwndFrame)->size().isEmpty())
        FormatFrame(hwndFrame);
    return menu;
}

// ---- Test support ------------------------------------------------------------------

std::vector<MenuItemView> MenuItemsForTest(HWND hwndMenu)
{
    std::vector<MenuItemView> views;
    MenuWidget* menu = MenuOf(hwndMenu);
    if (!menu)
        return views;
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& item = menu->items[i];
        bool picture = false;
        if (item.style & MIS_BITMAP)
            picture = ResFindBitmap(ULONG(std::atoi(item.text.c_str() + (item.text.empty() ? 0 : 1)))) != nullptr;
        views.push_back({item.id, item.style, item.text, menu->ItemRect(int(i)), picture});
    }
    return views;
}

std::string MenuItemQtText(HWND hwndMenu, USHORT id)
{
    MenuWidget* menu = MenuOf(hwndMenu);
    MenuItem* item = menu ? FindItem(menu->items, SHORT(id), true) : nullptr;
    return item ? MenuQtText(item->text).toStdString() : std::string();
}

bool MenuTriggerItem(HWND hwndMenu, USHORT id)
{
    MenuWidget* menu = MenuOf(hwndMenu);
    MenuItem* item = menu ? FindItem(menu->items, SHORT(id), true) : nullptr;
    if (!item)
        return false;
    if (item->action)
        item->action->trigger();
    else
        menu->Choose(*item);
    return true;
}
