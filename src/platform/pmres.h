// Resource lookup: the platform asks the program for its menu and dialog
// templates, bitmaps and pointer images by id. The program provides these
// functions (its resources folder); the platform only declares them.
#pragma once

#include "pmaccel.h"
#include "pmdlg.h"
#include "pmmenu.h"

#include <cstddef>

// A bitmap in the platform's version-1 layout: a 14-byte file header
// ("BM", cbSize = all bytes, x and y hot spot, offBits), a 12-byte info
// header (cbFix 12, 16-bit cx and cy, 1 plane, bit count), 2^bitcount
// blue-green-red triples, then the pixel rows bottom up, each padded to a
// multiple of 4 bytes.
struct ResBitmap {
    ULONG id;
    const unsigned char* data;
    std::size_t size;
};

// One image of a pointer (icon): a colour bitmap and a 1-bit mask of twice
// its height, both in the version-1 layout. The mask's lower half (first in
// the file) is the XOR mask, its upper half the AND mask; AND 1 with XOR 0 is
// a transparent pixel, AND 0 shows the colour bitmap's pixel.
struct ResPointerImage {
    ULONG id;
    const unsigned char* colour;
    std::size_t colourSize;
    const unsigned char* mask;
    std::size_t maskSize;
};

// nullptr when the program has no such resource.
const MENUTEMPLATE* ResFindMenu(ULONG id);
const DLGTEMPLATEDEF* ResFindDialog(ULONG id);
const ACCELTABLEDEF* ResFindAccelTable(ULONG id);
const ResBitmap* ResFindBitmap(ULONG id);
// The images of pointer id, stored next to each other; *count 0 and nullptr when none.
const ResPointerImage* ResFindPointer(ULONG id, std::size_t* count);
