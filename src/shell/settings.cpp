// Reading and writing the profile records.
#include "settings.h"

#include "pmprf.h"

#include <cstring>

FONTDLG fontDlg{};

namespace {

constexpr PCSZ kApp = "KORA";
constexpr ULONG kPositionSize = 16;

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

} // namespace

bool ReadSavedPosition(SAVEDPOS* pos)
{
    BYTE record[kPositionSize];
    ULONG cb = sizeof record;
    if (!PrfQueryProfileData(HINI_USERPROFILE, kApp, "position", record, &cb) || cb != sizeof record)
        return false;
    *pos = SAVEDPOS{ReadLE32(record), ReadLE32(record + 4), ReadLE32(record + 8), ReadLE32(record + 12)};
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

bool ReadSavedFont(FONTDLG* dlg)
{
    FONTDLG record;
    ULONG cb = sizeof record;
    if (!PrfQueryProfileData(HINI_USERPROFILE, kApp, "font", &record, &cb) || cb != sizeof record)
        return false;
    *dlg = record;
    return true;
}

void WriteSavedFont(const FONTDLG& dlg)
{
    PrfWriteProfileData(HINI_USERPROFILE, kApp, "font", &dlg, sizeof dlg);
}
