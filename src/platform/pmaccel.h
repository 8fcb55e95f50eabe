// Accelerator tables: keys that send a command to a frame window, whatever
// control in it has the focus, as a menu item would.
#pragma once

#include "pmtypes.h"

// ACCEL fs flags: what key is the entry's, and with which shift keys.
inline constexpr USHORT AF_CHAR = 0x0001;       // key is a character ('a'..'z' match either case)
inline constexpr USHORT AF_VIRTUALKEY = 0x0002; // key is a VK_* value
inline constexpr USHORT AF_SHIFT = 0x0008;
inline constexpr USHORT AF_CONTROL = 0x0010;
inline constexpr USHORT AF_ALT = 0x0020;

// Virtual keys an accelerator may name.
inline constexpr USHORT VK_F1 = 0x20;
inline constexpr USHORT VK_F3 = 0x22;

struct ACCEL {
    USHORT fs;  // AF_*
    USHORT key; // the character or the VK_* value
    USHORT cmd; // the command id sent
};

// An accelerator table resource: its id and its entries.
struct ACCELTABLEDEF {
    ULONG id;
    const ACCEL* accels;
    ULONG count;
};

using HACCEL = const ACCELTABLEDEF*;

// The table idAccelTable of the program's resources; NULLHANDLE when there is none.
HACCEL WinLoadAccelTable(HAB hab, HMODULE resources, ULONG idAccelTable);
// Makes haccel the frame's table, in place of any earlier one (NULLHANDLE:
// none). While the frame's window is active, a key of the table sends the
// frame WM_COMMAND (mp1 the entry's cmd, mp2 CMDSRC_ACCELERATOR), which the
// frame hands to its client; the key then goes nowhere else.
BOOL WinSetAccelTable(HAB hab, HACCEL haccel, HWND hwndFrame);
