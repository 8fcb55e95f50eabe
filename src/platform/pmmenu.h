// Menus (class WC_MENU): item styles and attributes, the messages a menu bar
// answers, and the records of menu templates.
#pragma once

#include "pmwin.h"

// Item styles.
inline constexpr USHORT MIS_TEXT = 0x0001;
inline constexpr USHORT MIS_BITMAP = 0x0002;
inline constexpr USHORT MIS_SEPARATOR = 0x0004;
inline constexpr USHORT MIS_SUBMENU = 0x0010;

// Item attributes.
inline constexpr USHORT MIA_NODISMISS = 0x0020;
inline constexpr USHORT MIA_CHECKED = 0x2000;
inline constexpr USHORT MIA_DISABLED = 0x4000;

// The id of separators, and "no item" in answers.
inline constexpr SHORT MID_NONE = -1;
inline constexpr SHORT MIT_NONE = -1;

struct MENUTEMPLATE;

// One item of a menu template. Text items: "~" marks the mnemonic letter, and
// a backspace (0x08) or a tab separates the key hint shown right-aligned (the
// hint names a key; the menu does not bind it). Bitmap items: "#" and the
// decimal id of the toolbar bitmap to show. Separators: no text, id -1.
struct MENUTEMPLATEITEM {
    USHORT afStyle;       // MIS_*
    USHORT afAttribute;   // MIA_*
    SHORT id;             // command id; the pull-down's own id for MIS_SUBMENU
    PCSZ text;            // nullptr for separators
    const MENUTEMPLATE* submenu; // MIS_SUBMENU only
};

struct MENUTEMPLATE {
    ULONG id;             // resource id; 0 for a submenu
    const MENUTEMPLATEITEM* items;
    ULONG count;
};

// Messages. Item ids are the low 16 bits of mp1 unless stated.
// Result: the number of items of the menu bar itself (not of its pull-downs).
inline constexpr ULONG MM_QUERYITEMCOUNT = 0x0184;
// mp1 MPFROM2SHORT(id, TRUE to search pull-downs). Result TRUE if the menu has the item.
inline constexpr ULONG MM_ISITEMVALID = 0x0188;
// mp1 MPFROM2SHORT(id, TRUE to search pull-downs), mp2 MPFROM2SHORT(mask, values):
// sets the attributes in mask to values (MIA_CHECKED, MIA_DISABLED). Result TRUE if found.
inline constexpr ULONG MM_SETITEMATTR = 0x0192;
// mp1 MPFROM2SHORT(id, TRUE to search pull-downs), mp2 mask. Result: the attributes in mask.
inline constexpr ULONG MM_QUERYITEMATTR = 0x0193;
// mp1 MPFROM2SHORT(id, 0), mp2 PCSZ: the item's new text (text items only). Result TRUE if found.
inline constexpr ULONG MM_SETITEMTEXT = 0x018E;
// mp1 MPFROM2SHORT(id, cchBufferMax), mp2 PSZ buffer. Result: bytes copied.
inline constexpr ULONG MM_QUERYITEMTEXT = 0x018B;
// mp1 MPFROM2SHORT(index, 0). Result: the id of the menu bar's item at index, or MIT_NONE.
inline constexpr ULONG MM_ITEMIDFROMPOSITION = 0x0190;
// mp1 MPFROM2SHORT(id, 0). Result: the item's index in the menu bar, or MIT_NONE.
inline constexpr ULONG MM_ITEMPOSITIONFROMID = 0x0191;
// Opens the first pull-down (mp1 TRUE) or gives the bar the keyboard (mp1 FALSE).
inline constexpr ULONG MM_STARTMENUMODE = 0x0185;

// Pops up a menu made from a template at (x, y) of hwndParent (lower-left
// origin) and returns at once; items with MIA_DISABLED show but cannot be
// chosen, MIA_CHECKED ones show a check, and MIS_SUBMENU items open their
// submenu. Choosing an item posts WM_COMMAND (id, CMDSRC_MENU) to hwndOwner;
// Esc or a click elsewhere closes the menu and posts nothing.
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, const MENUTEMPLATE* menu, LONG x, LONG y);
