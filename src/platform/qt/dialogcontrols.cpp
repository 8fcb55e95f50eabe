// The controls of dialogs: entry field (QLineEdit), push button and check box
// (QPushButton, QCheckBox); the container is in dialogcontainer.cpp. Texts of
// entry fields and buttons are bytes in code page 850; an entry field can
// be told to take UTF-8 instead.
#include "dialogclass.h"
#include "windowinternals.h"
#include "../pmdlg.h"
#include "cp850.h"
#include "mle/editor/textcoding.h"
#include "clusters.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace {

QString FromBytes(const std::string& bytes)
{
    const std::u16string text = cp850::BytesToText(bytes);
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

std::string ToBytes(const QString& text)
{
    return cp850::TextToBytes(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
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

constexpr ULONG kDefaultTextLimit = 32;
constexpr ULONG kLargestTextLimit = 32767;
constexpr ULONG kCodePageUtf8 = 1208;

// The instance data. The text is the window's (the record's text, kept in
// step with what the user typed when it is asked for); the selection is the
// widget's, a matter of showing.
struct EntryFieldData : ControlData {
    ULONG textLimit = kDefaultTextLimit; // in bytes: characters in code page 850
    bool utf8 = false;
};

QString FieldText(const EntryFieldData& data, const std::string& bytes)
{
    return data.utf8 ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size())) : FromBytes(bytes);
}

std::string FieldBytes(const EntryFieldData& data, const QString& text)
{
    return data.utf8 ? text.toUtf8().toStdString() : ToBytes(text);
}

// UTF-8 is cut only where a user-perceived character ends, as the edit
// control's character steps have it.
const mle::Coding kUtf8Characters{mle::Encoding::Utf8, &mle::GraphemeEnds};

// Keeps a UTF-8 field within its limit in bytes: what does not fit is taken
// back whole characters at a time, from just before the cursor (the end of
// what was typed or pasted).
class Utf8LimitValidator : public QValidator {
public:
    Utf8LimitValidator(const EntryFieldData& data, QObject* parent) : QValidator(parent), data_(data) {}
    State validate(QString& input, int& pos) const override
    {
        const std::size_t limit = data_.textLimit;
        if (std::size_t(input.toUtf8().size()) <= limit)
            return Acceptable;
        const qsizetype cursor = pos > 0 ? pos : input.size();
        const QByteArray head = input.left(cursor).toUtf8();
        const QByteArray tail = input.mid(cursor).toUtf8();
        const std::size_t room = std::size_t(tail.size()) < limit ? limit - std::size_t(tail.size()) : 0;
        const std::size_t keep =
            mle::FitCharacters(std::string_view(head.data(), std::size_t(head.size())), room, kUtf8Characters);
        const QString kept = QString::fromUtf8(head.data(), qsizetype(keep));
        input = kept + QString::fromUtf8(tail);
        if (pos > 0)
            pos = int(kept.size());
        return Acceptable;
    }

private:
    const EntryFieldData& data_;
};

// Cuts bytes to the limit, in UTF-8 never inside a character.
void CutToLimit(const EntryFieldData& data, std::string& bytes)
{
    if (bytes.size() <= data.textLimit)
        return;
    bytes.resize(data.utf8 ? mle::FitCharacters(bytes, data.textLimit, kUtf8Characters) : data.textLimit);
}

// The widget's own limit counts UTF-16 units, and would cut a character
// that the field's limit in bytes keeps whole: a UTF-8 field leaves the cut
// to its validator.
int WidgetLimit(const EntryFieldData& data)
{
    return int(data.utf8 ? kLargestTextLimit : data.textLimit);
}

QLineEdit* EntryFieldOf(HWND hwnd)
{
    return qobject_cast<QLineEdit*>(WidgetOf(hwnd));
}

// The widget edits the text within the limit and reports each change.
QWidget* CreateEntryField(HWND hwnd, QWidget* parent, PVOID)
{
    const EntryFieldData& data = MakeControlData<EntryFieldData>(hwnd);
    auto edit = new QLineEdit(parent);
    edit->setMaxLength(WidgetLimit(data));
    edit->setReadOnly(hwnd->style & ES_READONLY);
    edit->setText(FieldText(data, hwnd->text));
    ApplyTabStop(edit, hwnd->style);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [hwnd] { Notify(hwnd, EN_CHANGE); });
    return edit;
}

// A text set from outside is cut to the limit.
MRESULT SetEntryText(HWND hwnd, const EntryFieldData& data, QLineEdit& edit, MPARAM mp1, MPARAM mp2)
{
    MRESULT result = WinDefWindowProc(hwnd, WM_SETWINDOWPARAMS, mp1, mp2);
    CutToLimit(data, hwnd->text);
    edit.setText(FieldText(data, hwnd->text));
    return result;
}

MRESULT QueryEntryText(HWND hwnd, const EntryFieldData& data, const QLineEdit& edit, MPARAM mp1, MPARAM mp2)
{
    hwnd->text = FieldBytes(data, edit.text());
    return WinDefWindowProc(hwnd, WM_QUERYWINDOWPARAMS, mp1, mp2);
}

MRESULT SetTextLimit(EntryFieldData& data, QLineEdit& edit, ULONG limit)
{
    data.textLimit = std::min(limit, kLargestTextLimit);
    edit.setMaxLength(WidgetLimit(data));
    return MRFROMLONG(TRUE);
}

// The text so far is kept as characters; from now on it is read and
// written in the code page.
MRESULT SetCodePage(EntryFieldData& data, QLineEdit& edit, ULONG codePage)
{
    data.utf8 = codePage == kCodePageUtf8;
    edit.setMaxLength(WidgetLimit(data));
    edit.setValidator(data.utf8 ? new Utf8LimitValidator(data, &edit) : nullptr);
    return MRFROMLONG(TRUE);
}

// mp1: first and last character; the selection runs from first up to last.
MRESULT SetSelection(QLineEdit& edit, int first, int last)
{
    edit.setSelection(first, std::max(last - first, 0));
    return MRFROMLONG(TRUE);
}

// Both halves the cursor when nothing is selected.
MRESULT QuerySelection(const QLineEdit& edit)
{
    const int first = edit.hasSelectedText() ? edit.selectionStart() : edit.cursorPosition();
    const int last = edit.hasSelectedText() ? edit.selectionEnd() : first;
    return MRFROM2SHORT(USHORT(first), USHORT(last));
}

MRESULT EntryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    EntryFieldData* data = ControlDataOf<EntryFieldData>(hwnd);
    QLineEdit* edit = EntryFieldOf(hwnd);
    if (!data || !edit)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_SETWINDOWPARAMS:
        return SetEntryText(hwnd, *data, *edit, mp1, mp2);
    case WM_QUERYWINDOWPARAMS:
        return QueryEntryText(hwnd, *data, *edit, mp1, mp2);
    case EM_SETTEXTLIMIT:
        return SetTextLimit(*data, *edit, LONGFROMMP(mp1));
    case EM_SETSEL:
        return SetSelection(*edit, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
    case EM_QUERYSEL:
        return QuerySelection(*edit);
    case EM_SETCODEPAGE:
        return SetCodePage(*data, *edit, LONGFROMMP(mp1));
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// ---- Push button and check box ---------------------------------------------------------

enum class ButtonKind {
    Push,
    CheckBox,     // the owner checks it itself
    AutoCheckBox, // a click checks it
};

ButtonKind KindOf(ULONG style)
{
    switch (style & 0x000F) {
    case BS_CHECKBOX:
        return ButtonKind::CheckBox;
    case BS_AUTOCHECKBOX:
        return ButtonKind::AutoCheckBox;
    default:
        return ButtonKind::Push;
    }
}

// The instance data: the kind, read from the style once. The check state is
// the widget's: what it shows is what BM_QUERYCHECK answers.
struct ButtonData : ControlData {
    explicit ButtonData(ButtonKind kind) : kind(kind) {}
    ButtonKind kind;
};

QAbstractButton* ButtonOf(HWND hwnd)
{
    return qobject_cast<QAbstractButton*>(WidgetOf(hwnd));
}

// A check box tells its owner of a click; a push button posts its command.
QWidget* CreateButton(HWND hwnd, QWidget* parent, PVOID)
{
    const ButtonData& data = MakeControlData<ButtonData>(hwnd, KindOf(hwnd->style));
    if (data.kind != ButtonKind::Push) {
        auto box = new QCheckBox(ButtonText(hwnd->text), parent);
        ApplyTabStop(box, hwnd->style);
        if (data.kind == ButtonKind::CheckBox)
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

MRESULT SetButtonText(HWND hwnd, QAbstractButton& button, MPARAM mp1, MPARAM mp2)
{
    MRESULT result = WinDefWindowProc(hwnd, WM_SETWINDOWPARAMS, mp1, mp2);
    button.setText(ButtonText(hwnd->text));
    return result;
}

// Answers the state before; a check box the owner checks becomes checkable here.
MRESULT SetCheck(const ButtonData& data, QAbstractButton& button, bool checked)
{
    const bool was = button.isChecked();
    if (!button.isCheckable() && data.kind != ButtonKind::Push)
        button.setCheckable(true);
    button.setChecked(checked);
    return MRFROMLONG(was ? 1 : 0);
}

MRESULT ButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    ButtonData* data = ControlDataOf<ButtonData>(hwnd);
    QAbstractButton* button = ButtonOf(hwnd);
    if (!data || !button)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_SETWINDOWPARAMS:
        return SetButtonText(hwnd, *button, mp1, mp2);
    case BM_CLICK:
        button->click();
        return MRFROMLONG(TRUE);
    case BM_QUERYCHECK:
        return MRFROMLONG(button->isChecked() ? 1 : 0);
    case BM_SETCHECK:
        return SetCheck(*data, *button, LONGFROMMP(mp1) != 0);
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
