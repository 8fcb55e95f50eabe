// Message boxes and alarms.
#include "testhooks/modalhooks.h"
#include "windowinternals.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Ties a Qt button to the MBID_ value the caller gets back. One list of these drives adding the
// buttons, picking the default and translating the click.
struct ButtonSpec {
    QMessageBox::StandardButton button;
    ULONG mbid;
};

// The order of each list matters: the default-button number in the style counts along it, and its
// last entry is the answer when no listed button matches the click. The list is never empty, since
// an unknown style gives a lone OK.
std::vector<ButtonSpec> ButtonsFor(ULONG style)
{
    switch (style & 0x000F) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, MBID_OK}, {QMessageBox::Cancel, MBID_CANCEL}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, MBID_RETRY}, {QMessageBox::Cancel, MBID_CANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, MBID_ABORT}, {QMessageBox::Retry, MBID_RETRY}, {QMessageBox::Ignore, MBID_IGNORE}};
    case MB_YESNO:
        return {{QMessageBox::Yes, MBID_YES}, {QMessageBox::No, MBID_NO}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, MBID_YES}, {QMessageBox::No, MBID_NO}, {QMessageBox::Cancel, MBID_CANCEL}};
    case MB_CANCEL:
        return {{QMessageBox::Cancel, MBID_CANCEL}};
    case MB_YESNODISCARD: // No last: closing the box keeps what Discard would delete
        return {{QMessageBox::Yes, MBID_YES}, {QMessageBox::Discard, MBID_DISCARD}, {QMessageBox::No, MBID_NO}};
    case MB_ENTER:
    case MB_OK:
    default:
        return {{QMessageBox::Ok, MBID_OK}};
    }
}

QMessageBox::Icon IconFor(ULONG style)
{
    switch (style & 0x00F0) {
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_INFORMATION:
        return QMessageBox::Information;
    case MB_ICONHAND:
        return QMessageBox::Critical;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

const ModalScriptHooks* modalScript = nullptr;

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ text, PCSZ title, ULONG, ULONG style)
{
    // With a script set no widget is created. Null strings reach it as empty ones, and a script
    // that gives no answer counts as MBID_CANCEL, even for a style without a Cancel button.
    if (modalScript) {
        pmscript::ShownMessageBox shown{hwndParent, hwndOwner, text ? text : "", title ? title : "", style, 0};
        return modalScript->messageBox(shown).value_or(MBID_CANCEL);
    }
    // Owned by a window of the program: that window is disabled while it shows.
    QWidget* owner = WidgetOf(hwndOwner);
    QMessageBox box(IconFor(style), QString::fromLocal8Bit(title ? title : ""), QString::fromLocal8Bit(text ? text : ""),
                    QMessageBox::NoButton, owner ? owner->window() : nullptr);
    std::vector<ButtonSpec> buttons = ButtonsFor(style);
    for (const ButtonSpec& b : buttons)
        box.addButton(b.button);
    // Bits 8 to 11 hold the zero-based default: 0x0100 gives 1, the second button. With MB_YESNO,
    // 0x0200 gives 2, which is past the end, so the first button is used.
    const std::size_t defaultIndex = (style & 0x0F00) >> 8;
    box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].button);
    if (owner) {
        // Must be set before exec(), which would otherwise make the box modal to the whole
        // application.
        box.setWindowModality(Qt::WindowModal);
        box.exec();
    } else {
        // Owned by the desktop: no window of the program is blocked.
        QEventLoop loop;
        // The local loop keeps this call, and so the box on its stack, alive until the box
        // finishes.
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        box.show();
        loop.exec();
    }
    QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    // Without a clicked button the value is NoButton, which matches no entry, so the loop falls
    // through.
    for (const ButtonSpec& b : buttons)
        if (clicked == b.button)
            return b.mbid;
    // Closed from the title bar: the answer of the cancelling button, if any.
    return buttons.size() > 1 ? buttons.back().mbid : buttons.front().mbid;
}

BOOL WinAlarm(HWND, ULONG)
{
    if (modalScript)
        modalScript->noteAlarm();
    else
        QApplication::beep();
    return TRUE;
}
