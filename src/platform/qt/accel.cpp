// Accelerator tables over QShortcut: one shortcut per entry, in the frame's
// window, each posting the entry's command to the frame.
#include "../pmaccel.h"
#include "pmres.h"
#include "windowinternals.h"

#include <QKeySequence>
#include <QShortcut>

namespace {

// Marks a frame's shortcuts that come from its table, so a new table replaces them.
constexpr char kAccelName[] = "quorvane.accel";

QKeyCombination KeyOf(const ACCEL& accel)
{
    Qt::KeyboardModifiers modifiers;
    if (accel.fs & AF_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (accel.fs & AF_CONTROL)
        modifiers |= Qt::ControlModifier;
    if (accel.fs & AF_ALT)
        modifiers |= Qt::AltModifier;
    int key = Qt::Key_unknown;
    if (accel.fs & AF_VIRTUALKEY) {
        if (accel.key >= VK_F1 && accel.key < VK_F1 + 24)
            key = Qt::Key_F1 + (accel.key - VK_F1);
    } else if (accel.fs & AF_CHAR) {
        // Qt names a letter's key by its capital, whatever the case typed.
        key = accel.key >= 'a' && accel.key <= 'z' ? accel.key - 'a' + 'A' : accel.key;
    }
    return QKeyCombination(modifiers, Qt::Key(key));
}

} // namespace

HACCEL WinLoadAccelTable(HAB, HMODULE, ULONG idAccelTable)
{
    return ResFindAccelTable(idAccelTable);
}

BOOL WinSetAccelTable(HAB, HACCEL haccel, HWND hwndFrame)
{
    QWidget* frame = WidgetOf(hwndFrame);
    if (!frame)
        return FALSE;
    for (QShortcut* old : frame->findChildren<QShortcut*>(kAccelName, Qt::FindDirectChildrenOnly))
        delete old;
    if (!haccel)
        return TRUE;
    for (ULONG i = 0; i < haccel->count; ++i) {
        const ACCEL accel = haccel->accels[i];
        auto shortcut = new QShortcut(QKeySequence(KeyOf(accel)), frame, nullptr, nullptr, Qt::WindowShortcut);
        shortcut->setObjectName(kAccelName);
        QObject::connect(shortcut, &QShortcut::activated, shortcut, [hwndFrame, accel] {
            WinPostMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(accel.cmd, 0), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        });
    }
    return TRUE;
}
