// Pop-up menus: a QMenu built from a menu template, shown at a point of a
// window; choosing an item posts WM_COMMAND to the owner, as menu bars do.
#include "menuwidgets.h"

#include <QMenu>

BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, const MENUTEMPLATE* menu, LONG x, LONG y)
{
    QWidget* parent = WidgetOf(hwndParent);
    if (!parent || !menu)
        return FALSE;
    auto* popup = new QMenu(parent);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    for (ULONG i = 0; i < menu->count; ++i) {
        const MENUTEMPLATEITEM& item = menu->items[i];
        if (item.afStyle & MIS_SEPARATOR) {
            popup->addSeparator();
            continue;
        }
        QAction* action = popup->addAction(MenuQtText(item.text ? item.text : ""));
        action->setEnabled(!(item.afAttribute & MIA_DISABLED));
        const auto id = static_cast<USHORT>(item.id);
        QObject::connect(action, &QAction::triggered, popup, [hwndOwner, id] {
            WinPostMsg(hwndOwner, WM_COMMAND, MPFROM2SHORT(id, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        });
    }
    const QRect at = ToQtRect(x, y, 0, 0, parent->height());
    popup->popup(parent->mapToGlobal(at.topLeft()));
    return TRUE;
}
