// Font records: the font attributes the edit control takes, and the font
// dialog's record as it is stored in the profile (168 bytes); the standard
// font dialog.
#pragma once

#include "pmfiledlg.h" // DID_OK, DID_CANCEL
#include "pmtypes.h"

#include <cstddef>

inline constexpr USHORT FATTR_SEL_ITALIC = 0x0001;
inline constexpr USHORT FATTR_SEL_UNDERSCORE = 0x0002;
inline constexpr USHORT FATTR_SEL_OUTLINE = 0x0008;
inline constexpr USHORT FATTR_SEL_STRIKEOUT = 0x0010;
inline constexpr USHORT FATTR_SEL_BOLD = 0x0020;

inline constexpr USHORT FATTR_FONTUSE_NOMIX = 0x0002;
inline constexpr USHORT FATTR_FONTUSE_OUTLINE = 0x0004;

// FATTRS fsType: the face is fixed-pitch. When a face named in a record is
// missing on this system, its stand-in has the same pitch (the system's
// fixed-pitch font or its general one) and the recorded size.
inline constexpr USHORT FATTR_TYPE_FIXED = 0x0100;

inline constexpr LONG FACESIZE = 32;

#pragma pack(push, 1)
// Font attributes, 56 bytes. lMaxBaselineExt is the font's size in pixels
// (its em height), lAveCharWidth its average character width.
struct FATTRS {
    USHORT usRecordLength;
    USHORT fsSelection;
    LONG lMatch;
    CHAR szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lMaxBaselineExt;
    LONG lAveCharWidth;
    USHORT fsType;
    USHORT fsFontUse;
};
static_assert(sizeof(FATTRS) == 56);

// The font dialog's record. Fields that held addresses or handles in the
// process that wrote it are 32-bit slots here and mean nothing when read back.
struct FONTDLG {
    ULONG cbSize;
    ULONG hpsScreen;
    ULONG hpsPrinter;
    ULONG pszTitle;
    ULONG pszPreview;
    ULONG pszPtSizeList;
    ULONG pfnDlgProc;
    ULONG pszFamilyname;
    LONG fxPointSize; // 16.16 fixed point
    ULONG fl;
    ULONG flFlags;
    ULONG flType;
    ULONG flTypeMask;
    ULONG flStyle;
    ULONG flStyleMask;
    LONG clrFore;
    LONG clrBack;
    ULONG ulUser;
    LONG lReturn;
    LONG lSRC;
    LONG lEmHeight;
    LONG lXHeight;
    LONG lExternalLeading;
    ULONG hMod;
    FATTRS fAttrs;
    SHORT sNominalPointSize;
    USHORT usWeight;
    USHORT usWidth;
    SHORT x;
    SHORT y;
    USHORT usDlgId;
    USHORT usFamilyBufLen;
    USHORT usReserved;
};
static_assert(sizeof(FONTDLG) == 168);
static_assert(offsetof(FONTDLG, fAttrs) == 96);
#pragma pack(pop)

// ---- The standard font dialog ---------------------------------------------------

// 16.16 fixed point.
using FIXED = LONG;
inline constexpr FIXED MAKEFIXED(SHORT whole, USHORT fraction) { return (LONG(whole) << 16) | fraction; }

// FONTDLG fl.
inline constexpr ULONG FNTS_CENTER = 0x00000001;        // centred on its owner
inline constexpr ULONG FNTS_INITFROMFATTRS = 0x00000080; // starts from fAttrs

inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_WHITE = -2;

// The record's address fields (pszTitle, pszPreview, pszFamilyname) are 32
// bits wide, as stored. On this system they hold slot numbers that stand for
// addresses: PtrToSlot gives an address's slot (the same one every time; 0
// for nullptr), SlotToPtr the address back (nullptr for an unknown slot).
ULONG PtrToSlot(const void* p);
void* SlotToPtr(ULONG slot);

// Runs the font dialog modally, owned by hwndOwner, titled pszTitle, showing
// pszPreview in the chosen font, starting from fAttrs (with
// FNTS_INITFROMFATTRS) or the face in pszFamilyname, at fxPointSize points
// (0: at the size in fAttrs). lReturn is DID_OK when the user chose a font;
// then fxPointSize holds its size, fAttrs its attributes (fsFontUse
// FATTR_FONTUSE_OUTLINE for a scalable face, 0 for a bitmap one;
// lMaxBaselineExt and lAveCharWidth in pixels of the screen; fsType with
// FATTR_TYPE_FIXED for a fixed-pitch face), usWeight and usWidth its
// classes, and pszFamilyname (at most usFamilyBufLen bytes) its face. On
// Cancel only lReturn changes. Returns a non-null value when the dialog ran,
// NULLHANDLE for a bad record. Under scripted answers it shows nothing and
// takes the next font dialog answer.
HWND WinFontDlg(HWND hwndParent, HWND hwndOwner, FONTDLG* pfntd);
