// Direct manipulation: what a window is told when files are dragged over it
// and dropped on it.
#pragma once

#include "pmtypes.h"

#include <string>
#include <utility>
#include <vector>

// mp1 PDRAGINFO. Result: MRFROM2SHORT(drop indicator DOR_*, default operation DO_*).
inline constexpr ULONG DM_DRAGOVER = 0x032E;
// mp1 PDRAGINFO: the items were dropped on the window.
inline constexpr ULONG DM_DROP = 0x032F;

// Drop indicators.
inline constexpr USHORT DOR_NODROP = 0;
inline constexpr USHORT DOR_DROP = 1;
inline constexpr USHORT DOR_NODROPOP = 2;
inline constexpr USHORT DOR_NEVERDROP = 3;

// Operations.
inline constexpr USHORT DO_COPY = 0x0010;
inline constexpr USHORT DO_MOVE = 0x0020;
inline constexpr USHORT DO_DEFAULT = 0xBFFE;
inline constexpr USHORT DO_UNKNOWN = 0xBFFF;

// A string handle; 0 is no string.
using HSTR = ULONG;

struct DRAGITEM {
    HWND hwndItem;
    ULONG ulItemID;
    HSTR hstrType;
    HSTR hstrRMF;
    HSTR hstrContainerName; // the directory, with its trailing "/"
    HSTR hstrSourceName;    // the file name within it
    HSTR hstrTargetName;
    USHORT fsControl;
    USHORT fsSupportedOps;
};
using PDRAGITEM = DRAGITEM*;

struct DRAGINFO {
    ULONG cbDraginfo;
    USHORT cbDragitem;
    USHORT usOperation;
    HWND hwndSource;
    SHORT xDrop;
    SHORT yDrop;
    USHORT cditem; // number of items
    DRAGITEM* items;
};
using PDRAGINFO = DRAGINFO*;

// Makes the drag information readable by the receiving window; TRUE when valid.
BOOL DrgAccessDraginfo(PDRAGINFO pdinfo);
// Item i (from 0) of the drag, or nullptr when there is no such item.
PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i);
// Copies at most cbBuffer - 1 bytes of the string and a terminator; returns
// the bytes copied (0 and an empty buffer for no string).
ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer);
// The string's full length in bytes, without terminator.
ULONG DrgQueryStrNameLen(HSTR hstr);

// Drag information for a list of (container, source) names; the sender
// frees it with DrgFreeDraginfo once the messages are handled, receivers never do.
PDRAGINFO DrgMakeDraginfo(const std::vector<std::pair<std::string, std::string>>& items);
BOOL DrgFreeDraginfo(PDRAGINFO pdinfo);
