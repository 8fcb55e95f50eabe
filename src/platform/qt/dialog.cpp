// Dialogs from templates: a frame whose procedure is the dialog procedure,
// controls placed from dialog units, the modal loop, and the default dialog
// procedure. Under scripted answers a dialog is built and initialised but
// never shown: the queued answer acts on it instead of a user.
//
// The template's size is taken as the dialog's inner area; the window
// manager adds its title bar and border around it. Only a template with
// FCF_SIZEBORDER gives a dialog the user can resize.
#include "dialogclass.h"
#include "frame.h"
#include "windowinternals.h"
#include "../pmdlg.h"
#include "testhooks/modalhooks.h"
#include "pmres.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWindow>
#include <cstring>
#include <map>

namespace {

// An entry field with ES_MARGIN draws its border outside the template's rectangle.
constexpr int kEntryMargin = 2;

struct DialogState {
    PFNWP frameProc = nullptr; // the frame's own procedure, for WinDefDlgProc
    bool dismissed = false;
    ULONG result = DID_ERROR;
};

std::map<HWND, DialogState>& Dialogs()
{
    static std::map<HWND, DialogState> dialogs;
    return dialogs;
}

DialogState* StateOf(HWND hwnd)
{
    auto it = Dialogs().find(hwnd);
    return it == Dialogs().end() || !IsRealWindow(hwnd) ? nullptr : &it->second;
}

std::vector<HWND> Controls(HWND hwndDlg)
{
    std::vector<HWND> controls;
    if (QWidget* w = WidgetOf(hwndDlg))
        for (QObject* child : w->children())
            if (auto cw = qobject_cast<QWidget*>(child))
                if (HWND h = HwndOf(cw))
                    controls.push_back(h);
    return controls;
}

bool IsPushButton(HWND hwnd)
{
    return hwnd && hwnd->className == WC_BUTTON && (hwnd->style & 0x000F) == BS_PUSHBUTTON;
}

// Enter presses the focused push button, else the default one; Esc is
// WM_COMMAND DID_CANCEL. Keys reach the frame when the focused control
// leaves them (QLineEdit and the others do not take Enter and Esc).
class DialogKeys : public QObject {
public:
    explicit DialogKeys(HWND hwndDlg) : QObject(WidgetOf(hwndDlg)), dlg_(hwndDlg) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Escape) {
            WinPostMsg(dlg_, WM_COMMAND, MPFROM2SHORT(USHORT(DID_CANCEL), 0), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return true;
        }
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        HWND focus = HwndOf(QApplication::focusWidget());
        HWND target = IsPushButton(focus) && focus->parent == dlg_ ? focus : NULLHANDLE;
        for (HWND c : Controls(dlg_))
            if (!target && IsPushButton(c) && (c->style & BS_DEFAULT))
                target = c;
        if (!target)
            return false;
        if (auto b = qobject_cast<QAbstractButton*>(WidgetOf(target)); b && b->isEnabled())
            b->click();
        return true;
    }

private:
    HWND dlg_;
};

void CreateControls(HWND hwndDlg, const DLGTEMPLATEDEF& tmpl, int dialogHeight)
{
    for (ULONG i = 0; i < tmpl.itemCount; ++i) {
        const DLGITEMDEF& item = tmpl.items[i];
        QRect r = DialogUnitsToQt(item.x, item.y, item.cx, item.cy, dialogHeight);
        if (std::strcmp(item.className, WC_ENTRYFIELD) == 0 && (item.style & ES_MARGIN))
            r.adjust(-kEntryMargin, -kEntryMargin, kEntryMargin, kEntryMargin);
        LONG x, y, cx, cy;
        FromQtRect(r, dialogHeight, &x, &y, &cx, &cy);
        HWND control = WinCreateWindow(hwndDlg, item.className, item.text, item.style, x, y, cx, cy, hwndDlg,
                                       HWND_TOP, item.id, nullptr, nullptr);
        if (control && item.fontNameSize)
            WinSetPresParam(control, PP_FONTNAMESIZE, ULONG(std::strlen(item.fontNameSize) + 1),
                            const_cast<char*>(item.fontNameSize));
    }
}

// What the owner chain keeps out of while the dialog runs: the owner's window.
void ApplyModality(HWND hwndDlg, HWND hwndOwner)
{
    QWidget* dlg = WidgetOf(hwndDlg);
    QWidget* owner = WidgetOf(hwndOwner);
    if (!owner) {
        dlg->setWindowModality(Qt::NonModal);
        return;
    }
    dlg->winId(); // creates the native window, so it can have a transient parent
    owner->window()->winId();
    if (dlg->windowHandle() && owner->window()->windowHandle())
        dlg->windowHandle()->setTransientParent(owner->window()->windowHandle());
    dlg->setWindowModality(Qt::WindowModal);
}

void FocusFirstTabStop(HWND hwndDlg)
{
    for (HWND c : Controls(hwndDlg))
        if ((c->style & WS_TABSTOP) && WidgetOf(c)->isEnabled()) {
            WidgetOf(c)->setFocus(Qt::TabFocusReason);
            return;
        }
}

// Scripted: the posted messages the answer caused (a button's WM_COMMAND)
// are delivered until the dialog is dismissed or none are left.
void DeliverPosted(HWND hwndDlg)
{
    QMSG qmsg;
    while (!StateOf(hwndDlg)->dismissed && WinPeekMsg(1, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
        if (qmsg.msg == WM_QUIT) {
            WinPostMsg(qmsg.hwnd, WM_QUIT, qmsg.mp1, qmsg.mp2);
            break;
        }
        WinDispatchMsg(1, &qmsg);
    }
}

} // namespace

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP dlgProc, HMODULE, ULONG idDlg, PVOID createParams)
{
    const DLGTEMPLATEDEF* tmpl = ResFindDialog(idDlg);
    if (!tmpl || !dlgProc)
        return NULLHANDLE;
    RegisterDialogControlClasses(); // idempotent; WinInitialize normally did it
    ULONG flags = tmpl->frameFlags;
    HWND dlg = WinCreateStdWindow(hwndParent ? hwndParent : HWND_DESKTOP, tmpl->frameStyle & ~WS_VISIBLE, &flags,
                                  nullptr, tmpl->title, 0, 0, idDlg, nullptr);
    if (!dlg)
        return NULLHANDLE;
    dlg->owner = hwndOwner;
    QWidget* widget = WidgetOf(dlg);
    widget->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint);
    const QSize size = DialogUnitsToSize(tmpl->cx, tmpl->cy);
    const QSize pos = DialogUnitsToSize(tmpl->x, tmpl->y);
    WinSetWindowPos(dlg, HWND_TOP, pos.width(), pos.height(), size.width(), size.height(), SWP_SIZE | SWP_MOVE);
    // A dialog with a sizing border may grow, never shrink below its template;
    // its procedure places the controls on WM_SIZE.
    if (tmpl->frameFlags & FCF_SIZEBORDER)
        widget->setMinimumSize(size);
    else
        widget->setFixedSize(size);
    CreateControls(dlg, *tmpl, size.height());
    ApplyModality(dlg, hwndOwner);
    widget->installEventFilter(new DialogKeys(dlg));

    DialogState& state = Dialogs()[dlg];
    state = DialogState{};
    state.frameProc = WinSubclassWindow(dlg, dlgProc);
    if (!LONGFROMMR(WinSendMsg(dlg, WM_INITDLG, MPFROMHWND(NULLHANDLE), createParams)))
        FocusFirstTabStop(dlg);
    return dlg;
}

// The modal loop is the program's own message loop, as in the main loop:
// messages for every window are dispatched, so windows outside the owner
// chain keep working. WM_QUIT ends the dialog (result DID_CANCEL) and is
// posted again for the main loop, so quitting the program is never held up
// by an open dialog.
ULONG WinProcessDlg(HWND hwndDlg)
{
    if (!StateOf(hwndDlg))
        return DID_ERROR;
    if (!StateOf(hwndDlg)->dismissed) {
        QWidget* widget = WidgetOf(hwndDlg);
        widget->show();
        widget->raise();
        widget->activateWindow();
    }
    // Dismissed is checked before every wait, not only after a message: the
    // dismissal and its wake-up may both have been delivered by a nested loop.
    auto ended = [](void* dlg) {
        const DialogState* state = StateOf(static_cast<HWND>(dlg));
        return !state || state->dismissed;
    };
    QMSG qmsg;
    for (;;) {
        const MsgWait got = GetMsgUnless(&qmsg, ended, hwndDlg);
        if (got == MsgWait::Done)
            break;
        if (got == MsgWait::Quit) {
            WinPostMsg(qmsg.hwnd, WM_QUIT, qmsg.mp1, qmsg.mp2);
            WinDismissDlg(hwndDlg, DID_CANCEL);
            break;
        }
        WinDispatchMsg(1, &qmsg);
    }
    DialogState* state = StateOf(hwndDlg);
    return state ? state->result : DID_ERROR;
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP dlgProc, HMODULE resources, ULONG idDlg, PVOID createParams)
{
    HWND dlg = WinLoadDlg(hwndParent, hwndOwner, dlgProc, resources, idDlg, createParams);
    if (!dlg)
        return DID_ERROR;
    if (modalScript) {
        if (!StateOf(dlg)->dismissed) {
            if (auto answer = modalScript->dialog()) {
                (*answer)(dlg);
                DeliverPosted(dlg);
            }
        }
        // No answer, or one that did not end the dialog: cancelled.
        if (!StateOf(dlg)->dismissed)
            WinDismissDlg(dlg, DID_CANCEL);
    } else {
        WinProcessDlg(dlg);
    }
    const ULONG result = StateOf(dlg) ? StateOf(dlg)->result : DID_ERROR;
    WinDestroyWindow(dlg);
    Dialogs().erase(dlg);
    return result;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG result)
{
    DialogState* state = StateOf(hwndDlg);
    if (!state)
        return FALSE;
    state->dismissed = true;
    state->result = result;
    if (QWidget* w = WidgetOf(hwndDlg))
        w->hide();
    // Wakes the modal loop, which waits for a posted message.
    WinPostMsg(hwndDlg, WM_NULL, nullptr, nullptr);
    return TRUE;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return MRFROMLONG(0);
    case WM_CLOSE:
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROM2SHORT(USHORT(DID_CANCEL), 0), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return MRFROMLONG(0);
    default:
        if (DialogState* state = StateOf(hwndDlg); state && state->frameProc)
            return state->frameProc(hwndDlg, msg, mp1, mp2);
        return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
    }
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ buffer)
{
    HWND item = WinWindowFromID(hwndDlg, idItem);
    if (!item) {
        if (buffer && cchBufferMax > 0)
            buffer[0] = '\0';
        return 0;
    }
    return ULONG(WinQueryWindowText(item, cchBufferMax, buffer));
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ text)
{
    return WinSetWindowText(WinWindowFromID(hwndDlg, idItem), text);
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinSendMsg(WinWindowFromID(hwndDlg, idItem), msg, mp1, mp2);
}

// "8.Helv": the point size, a dot, the face name ("Helv" being Helvetica).
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam)
{
    QWidget* widget = WidgetOf(hwnd);
    if (!widget || id != PP_FONTNAMESIZE || !pbParam || cbParam == 0)
        return FALSE;
    const std::string value(static_cast<const char*>(pbParam), strnlen(static_cast<const char*>(pbParam), cbParam));
    const std::size_t dot = value.find('.');
    if (dot == std::string::npos || dot == 0)
        return FALSE;
    const int points = std::atoi(value.substr(0, dot).c_str());
    std::string face = value.substr(dot + 1);
    if (face == "Helv")
        face = "Helvetica";
    if (points <= 0 || face.empty())
        return FALSE;
    QFont font(QString::fromLocal8Bit(face));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    widget->setFont(font);
    return TRUE;
}
