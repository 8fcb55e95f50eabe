// Basic types, handles and message-parameter packing of the windowing layer.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::uint32_t;
using APIRET = ULONG;
using PSZ = char*;
using PCSZ = const char*;
using PVOID = void*;
using PCH = char*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// A text position in the edit control: a byte offset, signed 32-bit.
using IPT = LONG;
using PIPT = IPT*;

// Handles. A window handle names one window of the layer; the few special
// values below are never real windows.
struct WindowImpl;
using HWND = WindowImpl*;
using HAB = ULONG;
using HMQ = ULONG;
using HPOINTER = ULONG;
using HPS = ULONG;
using HINI = ULONG;
using HMODULE = ULONG;

inline const HWND NULLHANDLE = nullptr;
inline const HWND HWND_DESKTOP = reinterpret_cast<HWND>(1);
inline const HWND HWND_OBJECT = reinterpret_cast<HWND>(2);
inline const HWND HWND_TOP = reinterpret_cast<HWND>(3);
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(4);

// Message parameters and results are pointer-sized opaque values.
using MPARAM = void*;
using MRESULT = void*;
using PFNWP = MRESULT (*)(HWND, ULONG, MPARAM, MPARAM);

inline MPARAM MPFROMP(const void* p) { return const_cast<void*>(p); }
inline MPARAM MPFROMHWND(HWND h) { return static_cast<void*>(h); }
inline MPARAM MPFROMLONG(ULONG l) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(l)); }
inline MPARAM MPFROMSHORT(USHORT s) { return MPFROMLONG(s); }
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) { return MPFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16)); }
inline constexpr MPARAM MPVOID = nullptr;

inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp)); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) & 0xFFFF); }
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) >> 16); }
inline void* PVOIDFROMMP(MPARAM mp) { return mp; }
inline HWND HWNDFROMMP(MPARAM mp) { return static_cast<HWND>(mp); }

inline MRESULT MRFROMLONG(ULONG l) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(l)); }
inline MRESULT MRFROMSHORT(USHORT s) { return MRFROMLONG(s); }
inline MRESULT MRFROM2SHORT(USHORT lo, USHORT hi) { return MRFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16)); }
inline ULONG LONGFROMMR(MRESULT mr) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mr)); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return static_cast<USHORT>(LONGFROMMR(mr) & 0xFFFF); }
inline MRESULT MRFROMP(void* p) { return p; }
inline void* PVOIDFROMMR(MRESULT mr) { return mr; }
inline USHORT SHORT2FROMMR(MRESULT mr) { return static_cast<USHORT>(LONGFROMMR(mr) >> 16); }

struct POINTL {
    LONG x;
    LONG y;
};

// A rectangle in lower-left-origin coordinates: xRight and yTop are exclusive.
struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
