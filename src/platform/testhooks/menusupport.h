// Test support for menu windows: what a menu shows, and choosing an item as
// a user's click would.
#pragma once

#include "pmmenu.h"

#include <QRect>
#include <string>
#include <vector>

// One item on the bar of a menu window (not those in its pull-downs).
struct MenuItemView {
    SHORT id;
    USHORT style;
    std::string text;    // as in the template
    QRect rect;          // in the menu window's Qt coordinates; empty for separators
    bool hasPicture;     // a bitmap item that shows its bitmap
};
std::vector<MenuItemView> MenuItemsForTest(HWND hwndMenu);

// The Qt text of an item anywhere in the menu (as shown, with "&" and the
// tab-separated key hint), or "" when there is no such item.
std::string MenuItemQtText(HWND hwndMenu, USHORT id);

// Chooses the item with this id, on the bar or in a pull-down, the way a
// click does: a command item posts WM_COMMAND to the menu's owner; a
// pull-down item (MIS_SUBMENU) opens nothing and sends nothing. False when
// the menu has no such item.
bool MenuTriggerItem(HWND hwndMenu, USHORT id);
