// Font records: the font attributes the edit control takes, and the font
// dialog's record as it is stored in the profile (168 bytes).
#pragma once

#include "pmtypes.h"

#include <cstddef>

inline constexpr USHORT FATTR_SEL_ITALIC = 0x0001;
inline constexpr USHORT FATTR_SEL_UNDERSCORE = 0x0002;
inline constexpr USHORT FATTR_SEL_OUTLINE = 0x0008;
inline constexpr USHORT FATTR_SEL_STRIKEOUT = 0x0010;
inline constexpr USHORT FATTR_SEL_BOLD = 0x0020;

inline constexpr USHORT FATTR_FONTUSE_NOMIX = 0x0002;
inline constexpr USHORT FATTR_FONTUSE_OUTLINE = 0x0004;

inline constexpr LONG FACESIZE = 32;

#pragma pack(push, 1)
// Font attributes, 56 bytes. lMaxBaselineExt is the line height in pixels.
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
