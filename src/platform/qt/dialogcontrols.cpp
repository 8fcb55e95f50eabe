// The controls of dialogs: entry field (QLineEdit), push button and check box
// (QPushButton, QCheckBox); the container is in dialogcontainer.cpp. Texts of
// entry fields and buttons are bytes in code page 850.
#include "dialogclass.h"
#include "windowimpl.h"
#include "../pmdlg.h"
#include "mle/model/cp850.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString FromBytes(const std::string& bytes)
{
    const std::u16string text = mle::BytesToText(bytes);
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

std::string ToBytes(const QString& text)
{
    return mle::TextToBytes(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

// "~Search" -> "&Search", for the mnemonic underline and Alt+letter.
QString ButtonText(const std::string& bytes)
{
    QString text = FromBytes(bytes);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    text.replace(QLatin1Char('~'), QLatin1Char('&'));
    return text;
}

void Notify(HWND hwnd, USHORT code)
{
    if (hwnd->owner && hwnd->owner != HWND_DESKTOP)
        WinSendMsg(hwnd->owner, WM_CONTROL, MPFROM2SHORT(USHORT(hwnd->id), code), MPFROMHWND(hwnd));
}

void ApplyTabStop(QWidget* w, ULONG style)
{
    w->setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
}

// ---- Entry field ---------------------------------------------------------------------

constexpr int kDefaultTextLimit = 32;

QWidget* CreateEntryField(HWND hwnd, QWidget* parent, PVOID)
{
    auto edit = new QLineEdit(parent);
    edit->setMaxLength(kDefaultTextLimit);
    edit->setReadOnly(hwnd->style & ES_READONLY);
    edit->setText(FromBytes(hwnd->text));
    ApplyTabStop(edit, hwnd->style);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [hwnd] { Notify(hwnd, EN_CHANGE); });
    return edit;
}

MRESULT EntryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto edit = qobject_cast<QLineEdit*>(WidgetOf(hwnd));
    if (!edit)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_SETWINDOWPARAMS: {
        MRESULT result = WinDefWindowProc(hwnd, msg, mp1, mp2);
        edit->setText(FromBytes(hwnd->text)); // cut to the text limit
        hwnd->text = ToBytes(edit->text());
        return result;
    }
    case WM_QUERYWINDOWPARAMS:
        hwnd->text = ToBytes(edit->text());
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case EM_SETTEXTLIMIT:
        edit->setMaxLength(int(std::min<ULONG>(LONGFROMMP(mp1), 32767)));
        return MRFROMLONG(TRUE);
    case EM_SETSEL: {
        const int first = SHORT1FROMMP(mp1), last = SHORT2FROMMP(mp1);
        edit->setSelection(first, std::max(last - first, 0));
        return MRFROMLONG(TRUE);
    }
    case EM_QUERYSEL: {
        const int first = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        const int last = edit->hasSelectedText() ? edit->selectionEnd() : first;
        return MRFROM2SHORT(USHORT(first), USHORT(last));
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// ---- Push button and check box ---------------------------------------------------------

bool IsCheckBox(ULONG style)
{
    const ULONG kind = style & 0x000F;
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX;
}

QWidget* CreateButton(HWND hwnd, QWidget* parent, PVOID)
{
    if (IsCheckBox(hwnd->style)) {
        auto box = new QCheckBox(ButtonText(hwnd->text), parent);
        ApplyTabStop(box, hwnd->style);
        if ((hwnd->style & 0x000F) == BS_CHECKBOX) // the owner checks it itself
            box->setCheckable(false);
        QObject::connect(box, &QCheckBox::clicked, box, [hwnd] { Notify(hwnd, BN_CLICKED); });
        return box;
    }
    auto button = new QPushButton(ButtonText(hwnd->text), parent);
    ApplyTabStop(button, hwnd->style);
    button->setAutoDefault(false);
    button->setDefault(hwnd->style & BS_DEFAULT);
    QObject::connect(button, &QPushButton::clicked, button, [hwnd] {
        HWND owner = hwnd->owner ? hwnd->owner : hwnd->parent;
        WinPostMsg(owner, WM_COMMAND, MPFROM2SHORT(USHORT(hwnd->id), 0), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    });
    return button;
}

MRESULT ButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto button = qobject_cast<QAbstractButton*>(WidgetOf(hwnd));
    if (!button)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_SETWINDOWPARAMS: {
        MRESULT result = WinDefWindowProc(hwnd, msg, mp1, mp2);
        button->setText(ButtonText(hwnd->text));
        return result;
    }
    case BM_CLICK:
        button->click();
        return MRFROMLONG(TRUE);
    case BM_QUERYCHECK:
        return MRFROMLONG(button->isChecked() ? 1 : 0);
    case BM_SETCHECK: {
        const bool was = button->isChecked();
        if (!button->isCheckable() && IsCheckBox(hwnd->style))
            button->setCheckable(true);
        button->setChecked(LONGFROMMP(mp1) != 0);
        return MRFROMLONG(was ? 1 : 0);
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace

void RegisterDialogControlClasses()
{
    RegisterControlClass(WC_ENTRYFIELD, {EntryFieldProc, CreateEntryField});
    RegisterControlClass(WC_BUTTON, {ButtonProc, CreateButton});
    RegisterContainerClass();
}

QSize DialogUnitsToSize(LONG cx, LONG cy)
{
    const QFontMetrics fm(QApplication::font());
    return QSize(cx * fm.averageCharWidth() / 4, cy * fm.height() / 8);
}

QRect DialogUnitsToQt(LONG x, LONG y, LONG cx, LONG cy, int dialogHeight)
{
    const QSize origin = DialogUnitsToSize(x, y);
    const QSize size = DialogUnitsToSize(cx, cy);
    return ToQtRect(origin.width(), origin.height(), size.width(), size.height(), dialogHeight);
}
