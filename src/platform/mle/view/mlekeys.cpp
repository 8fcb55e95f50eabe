// The key table of the edit control.
#include "mle/view/mlekeys.h"

#include <QChar>
#include <QString>

namespace mle {

namespace {

// Turns key presses into editor commands by scanning one table, and decides separately whether a
// key's text is to be typed. LookUpKey tries the exact combination of key and modifiers first;
// failing that, it takes Shift away and accepts only rows that allow selecting. KeyBindings gives
// out the same table, so what it lists is what LookUpKey searches.
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;

// The first matching row wins, so a second row with the same key and modifiers would never be
// reached. A row ending in false does not answer to an added Shift, which is why Backspace and
// Return have Shift rows of their own.
constexpr KeyBinding kBindings[] = {
    {Qt::Key_Left, kNone, Command::CharLeft, true},
    {Qt::Key_Right, kNone, Command::CharRight, true},
    {Qt::Key_Left, kCtrl, Command::WordLeft, true},
    {Qt::Key_Right, kCtrl, Command::WordRight, true},
    {Qt::Key_Up, kNone, Command::LineUp, true},
    {Qt::Key_Down, kNone, Command::LineDown, true},
    {Qt::Key_Home, kNone, Command::RowHome, true},
    {Qt::Key_End, kNone, Command::RowEnd, true},
    {Qt::Key_Home, kCtrl, Command::DocHome, true},
    {Qt::Key_End, kCtrl, Command::DocEnd, true},
    {Qt::Key_PageUp, kNone, Command::PageUp, true},
    {Qt::Key_PageDown, kNone, Command::PageDown, true},
    {Qt::Key_Backspace, kNone, Command::Backspace, false},
    {Qt::Key_Backspace, kShift, Command::Backspace, false},
    {Qt::Key_Delete, kNone, Command::Delete, false},
    {Qt::Key_Backspace, kCtrl, Command::DeleteWordLeft, false},
    {Qt::Key_Delete, kCtrl, Command::DeleteWordRight, false},
    {Qt::Key_Insert, kNone, Command::ToggleOverwrite, false},
    {Qt::Key_Return, kNone, Command::Newline, false},
    {Qt::Key_Return, kShift, Command::Newline, false},
    {Qt::Key_Enter, kNone, Command::Newline, false},
    {Qt::Key_Tab, kNone, Command::Tab, false},
    // The CUA keys of the Edit menu and the ones Linux users expect.
    {Qt::Key_Backspace, kAlt, Command::Undo, false},
    {Qt::Key_Z, kCtrl, Command::Undo, false},
    {Qt::Key_Y, kCtrl, Command::Redo, false},
    {Qt::Key_Delete, kShift, Command::Cut, false},
    {Qt::Key_X, kCtrl, Command::Cut, false},
    {Qt::Key_Insert, kCtrl, Command::Copy, false},
    {Qt::Key_C, kCtrl, Command::Copy, false},
    {Qt::Key_Insert, kShift, Command::Paste, false},
    {Qt::Key_V, kCtrl, Command::Paste, false},
    {Qt::Key_A, kCtrl, Command::SelectAll, false},
};

} // namespace

std::span<const KeyBinding> KeyBindings() { return kBindings; }

KeyAction LookUpKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Qt flags keys of the numeric pad with this modifier. Rows are compared for equality, so
    // without this line the pad's Enter and arrows would match nothing.
    modifiers &= ~Qt::KeypadModifier;
    for (const KeyBinding& b : kBindings)
        if (b.key == key && b.modifiers == modifiers)
            return {b.command, false};
    // Coming second, this leaves Shift+Delete as Cut and Shift+Insert as Paste. Ctrl+Shift+Left
    // has no row of its own, so it finds Ctrl+Left and returns WordLeft with extend set;
    // Ctrl+Shift+Z finds a row that does not select and stays unbound.
    if (modifiers & Qt::ShiftModifier) {
        const Qt::KeyboardModifiers without = modifiers & ~Qt::ShiftModifier;
        for (const KeyBinding& b : kBindings)
            if (b.key == key && b.modifiers == without && b.shiftSelects)
                return {b.command, true};
    }
    return {};
}

bool IsTypedText(const QString& text, Qt::KeyboardModifiers modifiers)
{
    if (text.isEmpty() || (modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // A character beyond U+FFFF arrives as a surrogate pair; a joiner or a
    // variation selector in a sequence is not printable alone.
    bool printable = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // D83D followed by DE00 becomes U+1F600, and the extra step skips the second half. A half
        // without its partner stays as it is and is refused below as a surrogate.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        const QChar::Category category = QChar::category(c);
        // A single control character refuses the whole text, whatever else it holds.
        if (category == QChar::Other_Control || category == QChar::Other_Surrogate)
            return false;
        printable = printable || QChar::isPrint(c);
    }
    return printable;
}

} // namespace mle
