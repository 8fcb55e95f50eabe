// Test support for menu windows (testhooks/menusupport.h): what a menu shows,
// and choosing an item. Part of the tests' hook library, not of the platform.
#include "testhooks/menusupport.h"
#include "pmres.h"
#include "menuwidgets.h"
#include "windowinternals.h"

#include <QAction>
#include <cstdlib>

// Gives tests a view of a menu window through its instance data and widget. Handles that lack what
// a function needs yield an empty list, an empty string or false. Lookups by id go into
// pull-downs, while the list covers top-level items only.
std::vector<MenuItemView> MenuItemsForTest(HWND hwndMenu)
{
    std::vector<MenuItemView> views;
    MenuData* data = ControlDataOf<MenuData>(hwndMenu);
    MenuWidget* menu = MenuOf(hwndMenu);
    if (!data || !menu)
        return views;
    for (std::size_t i = 0; i < data->items.size(); ++i) {
        const MenuItem& item = data->items[i];
        bool picture = false;
        // Skips the first character, so "#12" looks up 12; an empty text is read from its start,
        // to stay inside the string.
        if (item.style & MIS_BITMAP)
            picture = ResFindBitmap(ULONG(std::atoi(item.text.c_str() + (item.text.empty() ? 0 : 1)))) != nullptr;
        views.push_back({item.id, item.style, item.text, menu->ItemRect(int(i)), picture});
    }
    return views;
}

std::string MenuItemQtText(HWND hwndMenu, USHORT id)
{
    MenuData* data = ControlDataOf<MenuData>(hwndMenu);
    MenuItem* item = data ? FindItem(data->items, SHORT(id), true) : nullptr;
    return item ? MenuQtText(item->text).toStdString() : std::string();
}

bool MenuTriggerItem(HWND hwndMenu, USHORT id)
{
    MenuData* data = ControlDataOf<MenuData>(hwndMenu);
    MenuWidget* menu = MenuOf(hwndMenu);
    MenuItem* item = data && menu ? FindItem(data->items, SHORT(id), true) : nullptr;
    if (!item)
        return false;
    // Triggering the action takes the same route as a user's choice; items without one go to
    // Choose directly. True means that the item was found.
    if (item->action)
        item->action->trigger();
    else
        menu->Choose(*item);
    return true;
}
