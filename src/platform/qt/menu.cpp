// The menu window class: loading from templates, the class procedure (size
// negotiation and MM_* messages over the items in the instance data), and
// the items' texts.
#include "frame.h"
#include "menuclass.h"
#include "menuwidgets.h"
#include "pmres.h"

#include <QAction>
#include <QMenu>
#include <cstdlib>
#include <cstring>

// ---- Texts ---------------------------------------------------------------------------

namespace {

// Translates item texts into Qt's notation and answers the messages sent to a menu window. A text
// splits at its first backspace or tab: the label with its tilde mnemonic comes before it, the key
// hint after it. CreateMenu makes the instance data first and then the widget that works on it;
// MenuProc fetches both for a message and passes them to the helpers. A helper that changes an
// item calls ItemChanged afterwards, so that the widget catches up with the data. WinLoadMenu ties
// this together by creating the window from a template resource.
std::size_t HintStart(const std::string& text)
{
    return text.find_first_of("\b\t");
}

} // namespace

// Translates "~Save\tCtrl+S" into "&Save\tCtrl+S", and "Cut & paste" into "Cut && paste", because
// Qt reads a single ampersand as the mnemonic mark. Whichever character introduced the hint, Qt
// gets a tab. The hint itself is copied without translating tildes or ampersands.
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

// Returns a null QChar when there is no tilde, when the tilde is the last character, or when it
// stands in the key hint. Without a hint HintStart gives npos, which is larger than any tilde
// position, so the last test then lets the tilde through.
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
    // Removes the whole run of trailing dots, so "Save ~As..." becomes "Save As"; the loop stops
    // safely at an empty string for a text of dots only.
    while (!plain.empty() && plain.back() == '.')
        plain.pop_back();
    return QString::fromLocal8Bit(plain);
}

// ---- The class ------------------------------------------------------------------------

MenuWidget* MenuOf(HWND hwnd)
{
    return dynamic_cast<MenuWidget*>(WidgetOf(hwnd));
}

// Searches depth first, an item before its children, so the first of several equal ids wins.
// Separators never match, though their ids may equal the one sought. The result points into the
// vector and is valid only until that vector is changed.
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

namespace {

bool IsToolbar(const MENUTEMPLATE& tmpl)
{
    // Starts as false, so an empty template, or one whose items have neither flag, gives a text
    // menu bar.
    bool pictures = false;
    for (ULONG i = 0; i < tmpl.count; ++i) {
        if (tmpl.items[i].afStyle & MIS_TEXT)
            return false;
        pictures = pictures || (tmpl.items[i].afStyle & MIS_BITMAP);
    }
    return pictures;
}

// A template of picture items only makes a toolbar, any other a text menu bar.
QWidget* CreateMenu(HWND hwnd, QWidget* parent, PVOID ctlData)
{
    static const MENUTEMPLATE kEmpty{0, nullptr, 0};
    const MENUTEMPLATE& tmpl = ctlData ? *static_cast<const MENUTEMPLATE*>(ctlData) : kEmpty;
    // The data must exist before the widget, whose constructor takes a reference to it and fills
    // in the items.
    MenuData& data = MakeControlData<MenuData>(hwnd);
    MenuWidget* widget = IsToolbar(tmpl) ? CreateToolbar(hwnd, data, parent, tmpl)
                                         : CreateTextMenuBar(hwnd, data, parent, tmpl);
    if (parent)
        AddToFrameKeys(widget);
    return widget;
}

// mp1: the item's id, and whether to look into pull-downs.
MenuItem* ItemOf(MenuData& data, MPARAM mp1)
{
    return FindItem(data.items, SHORT(SHORT1FROMMP(mp1)), SHORT2FROMMP(mp1) != 0);
}

// The width in swp is taken as given and only the height is changed, since the number of rows
// follows from the width.
MRESULT AdjustHeight(const MenuWidget& menu, PSWP swp)
{
    if (swp)
        swp->cy = menu.HeightForWidth(swp->cx);
    return MRFROMLONG(0);
}

// mp2: the attributes to change (low half) and their new values (high half).
MRESULT SetItemAttr(MenuData& data, MenuWidget& menu, MPARAM mp1, MPARAM mp2)
{
    MenuItem* item = ItemOf(data, mp1);
    if (!item)
        return MRFROMLONG(FALSE);
    const USHORT mask = SHORT1FROMMP(mp2);
    // Bits outside the mask survive: attribute 0101 with mask 0110 and value 0010 keeps 0001, adds
    // 0010 and becomes 0011.
    item->attribute = USHORT((item->attribute & ~mask) | (SHORT2FROMMP(mp2) & mask));
    menu.ItemChanged(*item);
    return MRFROMLONG(TRUE);
}

// A result of 0 means either that none of the asked bits is set or that there is no such item.
MRESULT QueryItemAttr(MenuData& data, MPARAM mp1, USHORT mask)
{
    const MenuItem* item = ItemOf(data, mp1);
    return MRFROMLONG(item ? item->attribute & mask : 0);
}

// Only a text item takes a text.
MRESULT SetItemText(MenuData& data, MenuWidget& menu, SHORT id, PCSZ text)
{
    MenuItem* item = FindItem(data.items, id, true);
    if (!item || !(item->style & MIS_TEXT))
        return MRFROMLONG(FALSE);
    // A null text clears the item's text.
    item->text = text ? text : "";
    menu.ItemChanged(*item);
    return MRFROMLONG(TRUE);
}

MRESULT QueryItemText(MenuData& data, MPARAM mp1, MPARAM mp2)
{
    MenuItem* item = FindItem(data.items, SHORT(SHORT1FROMMP(mp1)), true);
    const USHORT cch = SHORT2FROMMP(mp1);
    auto buffer = static_cast<PSZ>(mp2);
    if (!item || !buffer || cch == 0)
        return MRFROMLONG(0);
    // cch counts the terminator: with cch 5 the text "Search" is cut to "Sear" and 4 is returned.
    // The check for 0 above must stay, because cch - 1u would wrap to a huge length.
    const std::size_t n = std::min<std::size_t>(item->text.size(), cch - 1u);
    std::memcpy(buffer, item->text.data(), n);
    buffer[n] = '\0';
    return MRFROMLONG(ULONG(n));
}

MRESULT ItemIdFromPosition(const MenuData& data, USHORT index)
{
    return MRFROMSHORT(index < data.items.size() ? USHORT(data.items[index].id) : USHORT(MIT_NONE));
}

// Covers top-level items only and, unlike FindItem, also matches separators.
MRESULT ItemPositionFromId(const MenuData& data, SHORT id)
{
    for (std::size_t i = 0; i < data.items.size(); ++i)
        if (data.items[i].id == id)
            return MRFROMSHORT(USHORT(i));
    return MRFROMSHORT(USHORT(MIT_NONE));
}

// mp1 TRUE: also opens the first item's pull-down.
MRESULT StartMenuMode(const MenuData& data, MenuWidget& menu, bool openFirst)
{
    menu.EnterKeyboardMode();
    // Opening goes by letter, so the first item's own mnemonic is passed to reach it.
    if (openFirst && !data.items.empty())
        menu.OpenByMnemonic(MenuMnemonic(data.items.front().text));
    return MRFROMLONG(TRUE);
}

MRESULT MenuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    MenuData* data = ControlDataOf<MenuData>(hwnd);
    MenuWidget* menu = MenuOf(hwnd);
    // Messages that arrive while the window lacks its data or its widget get the default handling.
    if (!data || !menu)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_ADJUSTWINDOWPOS:
        return AdjustHeight(*menu, static_cast<PSWP>(mp1));
    case MM_QUERYITEMCOUNT:
        return MRFROMLONG(ULONG(data->items.size()));
    case MM_ISITEMVALID:
        return MRFROMLONG(ItemOf(*data, mp1) ? TRUE : FALSE);
    case MM_SETITEMATTR:
        return SetItemAttr(*data, *menu, mp1, mp2);
    case MM_QUERYITEMATTR:
        return QueryItemAttr(*data, mp1, SHORT1FROMMP(mp2));
    case MM_SETITEMTEXT:
        return SetItemText(*data, *menu, SHORT(SHORT1FROMMP(mp1)), static_cast<PCSZ>(mp2));
    case MM_QUERYITEMTEXT:
        return QueryItemText(*data, mp1, mp2);
    case MM_ITEMIDFROMPOSITION:
        return ItemIdFromPosition(*data, SHORT1FROMMP(mp1));
    case MM_ITEMPOSITIONFROMID:
        return ItemPositionFromId(*data, SHORT(SHORT1FROMMP(mp1)));
    case MM_STARTMENUMODE:
        return StartMenuMode(*data, *menu, LONGFROMMP(mp1) != 0);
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
    // The cast only satisfies the parameter type; CreateMenu reads the template as const.
    HWND menu = WinCreateWindow(hwndFrame, WC_MENU, nullptr, WS_VISIBLE, 0, 0, 0, 0, hwndFrame, HWND_TOP, FID_MENU,
                                const_cast<MENUTEMPLATE*>(tmpl), nullptr);
    // A frame that already has a size makes room for its new menu now.
    if (menu && IsFrame(hwndFrame) && !WidgetOf(hwndFrame)->size().isEmpty())
        FormatFrame(hwndFrame);
    return menu;
}
