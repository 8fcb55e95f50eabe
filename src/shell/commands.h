// The menu and toolbar commands: one row per command id, with what runs it.
#pragma once

#include "pmwin.h"

#include <optional>
#include <span>

// Runs one command. Returns WM_COMMAND's result when the command ends it
// early (declined or failed); otherwise the default processing follows.
using CommandHandler = std::optional<MRESULT> (*)(HWND hwnd);

struct CommandRow {
    USHORT id;           // IDM_* of the menu item or toolbar button
    CommandHandler run;
    // Refused while the HTML clean-up works on the text: the command would
    // put other text in its place, or save a half-cleaned one.
    bool refusedWhileCleaning;
};

// Every command the menus and the toolbar send, once each.
extern const std::span<const CommandRow> kCommands;

// Carries out a menu or toolbar command. Returns what WM_COMMAND returns.
MRESULT RunCommand(HWND hwnd, USHORT id, MPARAM mp1, MPARAM mp2);

// The edit control's message behind an Edit command (IDM_UNDO: MLM_UNDO);
// 0 for the other commands.
ULONG EditorMessageOf(USHORT id);

// The context menu of the text at mp1 (WM_CONTEXTMENU's point in the edit
// control): the Edit commands and Redo, each enabled where the edit control
// can act on it now, and last the encodings with the document's checked; a
// chosen one comes back to hwnd as WM_COMMAND.
void ShowEditContextMenu(HWND hwnd, MPARAM mp1);
