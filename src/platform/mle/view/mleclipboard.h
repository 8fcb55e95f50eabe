// The system clipboard behind the edit control's Clipboard interface, and
// the primary selection: the text last selected with the mouse or keys,
// which a middle click pastes.
#pragma once

#include "mle/editor/clipboard.h"

namespace mle {

class Editor;

Clipboard& SystemClipboard();

// The X11 primary selection. Where the window system has none (Qt's
// offscreen platform), a store of the program's own stands in, so that the
// same calls work, and can be tested, everywhere.
class PrimarySelection {
public:
    virtual ~PrimarySelection() = default;
    // The editor's selected text becomes the primary selection, as Copy
    // would give it. A small selection is taken now; a large one is read
    // when someone asks for it, so selecting a whole huge text stays instant.
    virtual void Claim(const Editor& editor) = 0;
    // The editor goes away: a selection still read from it is dropped.
    virtual void Forget(const Editor& editor) = 0;
    // The primary selection's text, whoever made it; empty when there is none.
    virtual std::u16string Text() const = 0;
};

PrimarySelection& SystemPrimarySelection();

} // namespace mle
