// The edit control's commands: what its keys, the Edit menu's messages
// and typing ask of the editor.
#pragma once

#include <cstdint>

namespace mle {

enum class Command : std::uint8_t {
    None,
    // Moves; with `extend` the anchor stays and the selection grows.
    CharLeft, CharRight, WordLeft, WordRight, LineUp, LineDown,
    RowHome, RowEnd, DocHome, DocEnd, PageUp, PageDown,
    // Edits; refused while the control is read-only. The word deletes take
    // what Shift with Ctrl+Left or Ctrl+Right would select.
    Backspace, Delete, DeleteWordLeft, DeleteWordRight, Newline, Tab, Type,
    Undo, Redo, Cut, Paste, Clear,
    // Neither. ToggleOverwrite switches typing between inserting and
    // overwriting.
    Copy, SelectAll, ToggleOverwrite,
};

constexpr bool IsMove(Command command)
{
    return command >= Command::CharLeft && command <= Command::PageDown;
}

// Whether a command changes the text.
constexpr bool ChangesText(Command command)
{
    return command >= Command::Backspace && command <= Command::Clear;
}

} // namespace mle
