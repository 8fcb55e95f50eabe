// Menu templates 10 (the text menu bar), 30 (the toolbar) and 40 (the text's context menu).
#include "resources/resources.h"

#include <iterator>

namespace {

constexpr MENUTEMPLATEITEM Text(SHORT id, PCSZ text) { return {MIS_TEXT, 0, id, text, nullptr}; }
constexpr MENUTEMPLATEITEM Separator() { return {MIS_SEPARATOR, MIA_DISABLED, MID_NONE, nullptr, nullptr}; }
constexpr MENUTEMPLATEITEM PullDown(SHORT id, PCSZ text, const MENUTEMPLATE& sub)
{
    return {MIS_TEXT | MIS_SUBMENU, 0, id, text, &sub};
}
constexpr MENUTEMPLATEITEM Picture(SHORT id, PCSZ bitmap) { return {MIS_BITMAP, 0, id, bitmap, nullptr}; }

// The key hints after "\b" name the edit control's own keys and those of the
// main window's accelerator table (accels.cpp); nothing binds them here.
constexpr MENUTEMPLATEITEM kUndo = Text(201, "~Undo\bAlt+Backspace");
constexpr MENUTEMPLATEITEM kCut = Text(203, "Cu~t\bShift+Del");
constexpr MENUTEMPLATEITEM kCopy = Text(204, "~Copy\bCtrl+Ins");
constexpr MENUTEMPLATEITEM kPaste = Text(205, "~Paste\bShift+Ins");
constexpr MENUTEMPLATEITEM kClear = Text(206, "Cl~ear\bDel");

const MENUTEMPLATEITEM kFileItems[] = {
    Text(101, "~New...\bCtrl+N"),
    Text(103, "~Open...\bCtrl+O"),
    Separator(),
    Text(105, "~Save...\bCtrl+S"),
    Text(106, "Save ~As...\bCtrl+Shift+S"),
    Separator(),
    Text(102, "~Exit...\bCtrl+Q"),
};
const MENUTEMPLATEITEM kEditItems[] = {
    kUndo,
    Separator(),
    kCut,
    kCopy,
    kPaste,
    kClear,
    Separator(),
    Text(904, "~Wordwrap"),
    Separator(),
    Text(207, "~Find\bCtrl+F"),
    Text(208, "Find ~Again\bF3"),
    Text(209, "~Replace\bCtrl+H"),
    Separator(),
    Text(300, "F~ont"),
    Separator(),
    Text(1000, "File~search"),
};
const MENUTEMPLATEITEM kAboutItems[] = {
    Text(901, "~About"),
};

// The edit control's context menu: the Edit menu's commands on the text.
const MENUTEMPLATEITEM kContextItems[] = {
    kUndo, Text(202, "~Redo\bCtrl+Y"), Separator(), kCut, kCopy, kPaste, kClear, Separator(),
    Text(210, "Select ~All\bCtrl+A"),
};

const MENUTEMPLATE kFileMenu{0, kFileItems, std::size(kFileItems)};
const MENUTEMPLATE kEditMenu{0, kEditItems, std::size(kEditItems)};
const MENUTEMPLATE kAboutMenu{0, kAboutItems, std::size(kAboutItems)};

const MENUTEMPLATEITEM kMenuBarItems[] = {
    PullDown(100, "~File", kFileMenu),
    PullDown(200, "~Edit", kEditMenu),
    PullDown(900, "~About", kAboutMenu),
};

// Groups are set apart by two separators. 903 names a bitmap the resources do not hold.
const MENUTEMPLATEITEM kToolbarItems[] = {
    Picture(103, "#103"),  Picture(105, "#105"),  Separator(),          Separator(),
    Picture(201, "#201"),  Picture(203, "#203"),  Picture(204, "#204"), Picture(205, "#205"),
    Picture(206, "#206"),  Separator(),           Separator(),          Picture(1000, "#1000"),
    Separator(),           Separator(),           Picture(207, "#207"), Picture(208, "#208"),
    Picture(209, "#209"),  Separator(),           Separator(),          Picture(300, "#300"),
    Picture(903, "#903"),  Picture(904, "#904"),
};

} // namespace

const MENUTEMPLATE kMenuBar{10, kMenuBarItems, std::size(kMenuBarItems)};
const MENUTEMPLATE kToolbar{30, kToolbarItems, std::size(kToolbarItems)};
const MENUTEMPLATE kContextMenu{40, kContextItems, std::size(kContextItems)};
