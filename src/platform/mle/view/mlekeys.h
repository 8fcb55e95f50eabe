// The edit control's key bindings: one table from keys to commands.
#pragma once

#include "pmtypes.h"

#include <Qt>
#include <span>

namespace mle {

enum class Command : std::uint8_t {
    None,
    CharLeft, CharRight, WordLeft, WordRight, LineUp, LineDown,
    RowHome, RowEnd, DocHome, DocEnd, PageUp, PageDown,
    Backspace, Delete, Newline, Tab,
    Undo, Redo, Cut, Copy, Paste, SelectAll,
};

struct KeyBinding {
    int key;
    Qt::KeyboardModifiers modifiers;
    Command command;
    bool shiftSelects; // with Shift added, the move extends the selection
};

std::span<const KeyBinding> KeyBindings();

struct KeyAction {
    Command command = Command::None;
    bool extend = false;
};
// The binding for a key press; Command::None when the key is not bound.
KeyAction LookUpKey(int key, Qt::KeyboardModifiers modifiers);

// The control message a command is carried out by (the one the Edit menu
// sends as well), or 0 for the control's own moves and edits.
ULONG MessageOf(Command command);

} // namespace mle
