// The edit control's key bindings: one table from keys to commands.
#pragma once

#include "mle/editor/commands.h"

#include <Qt>
#include <span>

class QString;

namespace mle {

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

// Whether a key's text is typed into the document: whole code points
// (surrogate pairs joined), no control character, something printable, and
// neither Ctrl nor Alt held.
bool IsTypedText(const QString& text, Qt::KeyboardModifiers modifiers);

} // namespace mle
