// Pop-up menus: a QMenu built from a menu template, shown at a point of a
// window; choosing an item posts WM_COMMAND to the owner, as menu bars do.
#include "menuwidgets.h"

#include <QMenu>

namespace {

// Fills a pop-up from a template, calling itself for submenus, and connects the remaining entries
// to a handler that posts the command. WinPopupMenu shows the result and returns at once, so TRUE
// means that the menu was opened, not that something was chosen.
void AddItems(QMenu* popup, HWND hwndOwner, const MENUTEMPLATE& menu)
{
    for (ULONG i = 0; i < menu.count; ++i) {
        const MENUTEMPLATEITEM& item = menu.items[i];
        if (item.afStyle & MIS_SEPARATOR) {
            popup->addSeparator();
            continue;
        }
        const QString text = MenuQtText(item.text ? item.text : "");
        if ((item.afStyle & MIS_SUBMENU) && item.submenu) {
            QMenu* sub = popup->addMenu(text);
            sub->setEnabled(!(item.afAttribute & MIA_DISABLED));
            AddItems(sub, hwndOwner, *item.submenu);
            continue;
        }
        QAction* action = popup->addAction(text);
        action->setEnabled(!(item.afAttribute & MIA_DISABLED));
        if (item.afAttribute & MIA_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // Copied by value for the handler, which runs long after this loop has ended.
        const auto id = static_cast<USHORT>(item.id);
        QObject::connect(action, &QAction::triggered, popup, [hwndOwner, id] {
            WinPostMsg(hwndOwner, WM_COMMAND, MPFROM2SHORT(id, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        });
    }
}

} // namespace

BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, const MENUTEMPLATE* menu, LONG x, LONG y)
{
    QWidget* parent = WidgetOf(hwndParent);
    if (!parent || !menu)
        return FALSE;
    auto* popup = new QMenu(parent);
    // The menu deletes itself when it closes, so nobody has to keep the pointer; its parent
    // deletes it if the window goes first.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    AddItems(popup, hwndOwner, *menu);
    const QRect at = ToQtRect(x, y, 0, 0, parent->height());
    popup->popup(parent->mapToGlobal(at.topLeft()));
    return TRUE;
}
