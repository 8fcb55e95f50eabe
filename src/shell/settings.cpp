// Reading and writing the profile records.
#include "settings.h"

#include "pmgpi.h"
#include "pmprf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr PCSZ kApp = "KORA";
constexpr ULONG kPositionSize = 16;
constexpr ULONG kSearchSizeSize = 8;

// A damaged profile must not give a window nobody can use: smaller than this,
// larger than the screen, or with too little of it on the screen to grab.
constexpr LONG kMinWindowCx = 200;
constexpr LONG kMinWindowCy = 100;
constexpr LONG kMinWidthOnScreen = 100;

// Font sizes outside this range draw nothing readable in the window.
constexpr LONG kMinFontPoints = 4;
constexpr LONG kMaxFontPoints = 200;

LONG ReadLE32(const BYTE* p)
{
    return static_cast<LONG>(static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 |
                             static_cast<ULONG>(p[2]) << 16 | static_cast<ULONG>(p[3]) << 24);
}

void WriteLE32(BYTE* p, LONG value)
{
    auto v = static_cast<ULONG>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A size between the minimum and the screen's free area.
bool SizeFitsScreen(LONG cx, LONG cy)
{
    return cx >= kMinWindowCx && cy >= kMinWindowCy && cx <= WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN) &&
           cy <= WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN);
}

// A size that fits the screen, and a part at least kMinWidthOnScreen wide
// and a title bar high on the screen. Arithmetic in 64 bits: the stored
// values can be anything.
bool FitsScreen(const SAVEDPOS& pos)
{
    if (!SizeFitsScreen(pos.cx, pos.cy))
        return false;
    auto overlap = [](std::int64_t from, std::int64_t size, std::int64_t screen) {
        return std::min(from + size, screen) - std::max<std::int64_t>(from, 0);
    };
    return overlap(pos.x, pos.cx, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN)) >= kMinWidthOnScreen &&
           overlap(pos.y, pos.cy, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN)) >=
               WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
}

// A face name of printable characters, ended within its field, and a line
// height between kMinFontPoints and kMaxFontPoints at the screen's resolution.
bool UsableFont(const FATTRS& attrs)
{
    const std::size_t length = strnlen(attrs.szFacename, FACESIZE);
    if (length == 0 || length == FACESIZE)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<BYTE>(attrs.szFacename[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    LONG resolution = 0;
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    DevQueryCaps(GpiQueryDevice(hps), CAPS_VERTICAL_FONT_RES, 1, &resolution);
    WinReleasePS(hps);
    if (resolution <= 0)
        return false;
    // points = pixels * 72 / resolution, compared without dividing
    const std::int64_t pointsTimesResolution = std::int64_t{attrs.lMaxBaselineExt} * 72;
    return pointsTimesResolution >= kMinFontPoints * std::int64_t{resolution} &&
           pointsTimesResolution <= kMaxFontPoints * std::int64_t{resolution};
}

} // namespace

bool ReadSavedPosition(SAVEDPOS* pos)
{
    BYTE record[kPositionSize];
    ULONG cb = sizeof record;
    if (!PrfQueryProfileData(HINI_USERPROFILE, kApp, "position", record, &cb) || cb != sizeof record)
        return false;
    const SAVEDPOS stored{ReadLE32(record), ReadLE32(record + 4), ReadLE32(record + 8), ReadLE32(record + 12)};
    if (!FitsScreen(stored))
        return false;
    *pos = stored;
    return true;
}

void WriteSavedPosition(const SAVEDPOS& pos)
{
    BYTE record[kPositionSize];
    WriteLE32(record, pos.x);
    WriteLE32(record + 4, pos.y);
    WriteLE32(record + 8, pos.cx);
    WriteLE32(record + 12, pos.cy);
    PrfWriteProfileData(HINI_USERPROFILE, kApp, "position", record, sizeof record);
}

bool ReadSavedSearchSize(LONG* cx, LONG* cy)
{
    BYTE record[kSearchSizeSize];
    ULONG cb = sizeof record;
    if (!PrfQueryProfileData(HINI_USERPROFILE, kApp, "searchsize", record, &cb) || cb != sizeof record)
        return false;
    const LONG storedCx = ReadLE32(record), storedCy = ReadLE32(record + 4);
    if (!SizeFitsScreen(storedCx, storedCy))
        return false;
    *cx = storedCx;
    *cy = storedCy;
    return true;
}

void WriteSavedSearchSize(LONG cx, LONG cy)
{
    BYTE record[kSearchSizeSize];
    WriteLE32(record, cx);
    WriteLE32(record + 4, cy);
    PrfWriteProfileData(HINI_USERPROFILE, kApp, "searchsize", record, sizeof record);
}

bool ReadSavedFont(FONTDLG* dlg)
{
    FONTDLG record;
    ULONG cb = sizeof record;
    if (!PrfQueryProfileData(HINI_USERPROFILE, kApp, "font", &record, &cb) || cb != sizeof record ||
        !UsableFont(record.fAttrs))
        return false;
    *dlg = record;
    return true;
}

void WriteSavedFont(const FONTDLG& dlg)
{
    PrfWriteProfileData(HINI_USERPROFILE, kApp, "font", &dlg, sizeof dlg);
}
