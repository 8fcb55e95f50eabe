// Presentation spaces: a handle names the window whose font is measured, or
// the desktop for the screen's space, whose device is the screen.
#include "../pmgpi.h"
#include "fontattrs.h"
#include "windowinternals.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace {

// Handles are 1-based indexes; a released space's slot is reused.
std::vector<HWND>& Spaces()
{
    static std::vector<HWND> spaces;
    return spaces;
}

// Gives NULLHANDLE for 0, for a number beyond the table and for a released space, so callers use
// it as the validity test for a handle.
HWND WindowOfPS(HPS hps)
{
    return hps >= 1 && hps <= Spaces().size() ? Spaces()[hps - 1] : NULLHANDLE;
}

// Takes the first free slot before growing the table: with spaces 1 to 3 and 2 released, the next
// handle is 2. The window must not be null, since a null entry marks a free slot.
HPS NewPS(HWND hwnd)
{
    auto& spaces = Spaces();
    for (size_t i = 0; i < spaces.size(); ++i)
        if (!spaces[i]) {
            spaces[i] = hwnd;
            return static_cast<HPS>(i + 1);
        }
    spaces.push_back(hwnd);
    return static_cast<HPS>(spaces.size());
}

// Not 0, because GpiQueryDevice returns 0 for an invalid space.
constexpr HDC kScreenDevice = 1;

// The logical fonts of each space, and the one selected.
struct LogicalFonts {
    std::map<LONG, QFont> fonts;
    // Either LCID_DEFAULT or a key of fonts. GpiSetCharSet refuses unknown ids and GpiDeleteSetId
    // resets a deleted selection, and SelectedFont relies on both.
    LONG selected = LCID_DEFAULT;
};

// A space gets its entry when a font is first created or selected for it, so lookups must cope
// with a missing one.
std::map<HPS, LogicalFonts>& FontsOfSpaces()
{
    static std::map<HPS, LogicalFonts> fonts;
    return fonts;
}

// No value means the default is selected, and the caller falls back to the window's own font.
std::optional<QFont> SelectedFont(HPS hps)
{
    auto it = FontsOfSpaces().find(hps);
    if (it == FontsOfSpaces().end() || it->second.selected == LCID_DEFAULT)
        return std::nullopt;
    return it->second.fonts.at(it->second.selected);
}

// The parts of the metrics that say what kind of font it is.
void DescribeFont(const QFont& font, FONTMETRICS& m)
{
    // Describes the font Qt really uses, which can differ from the one requested.
    const QFontInfo info(font);
    m.usWeightClass = static_cast<USHORT>(std::clamp((info.weight() + 50) / 100, 1, 9));
    // Same scale as the font dialog's width: unset or 100 gives 5, and 200 gives 9.
    m.usWidthClass = static_cast<USHORT>(std::clamp((font.stretch() > 0 ? font.stretch() : 100) / 25 + 1, 1, 9));
    // In tenths of a point, so 12 points become 120.
    m.sNominalPointSize = static_cast<SHORT>(std::lround(info.pointSizeF() * 10));
    m.fsType = info.fixedPitch() ? FM_TYPE_FIXED : 0;
}

} // namespace

HPS WinGetPS(HWND hwnd)
{
    return IsRealWindow(hwnd) ? NewPS(hwnd) : 0;
}

HPS WinGetScreenPS(HWND)
{
    return NewPS(HWND_DESKTOP);
}

// A second release of the same handle returns FALSE, unless NewPS has given the number out again
// in between.
BOOL WinReleasePS(HPS hps)
{
    if (!WindowOfPS(hps))
        return FALSE;
    // The fonts must go with the space; otherwise the next one to reuse this handle would start
    // with them.
    FontsOfSpaces().erase(hps);
    Spaces()[hps - 1] = NULLHANDLE;
    return TRUE;
}

BOOL GpiQueryFontMetrics(HPS hps, LONG cbMetrics, FONTMETRICS* metrics)
{
    QWidget* widget = WidgetOf(WindowOfPS(hps));
    const std::optional<QFont> selected = SelectedFont(hps);
    // A space without a widget can be measured only once a logical font is selected in it.
    if ((!widget && !selected) || !metrics || cbMetrics <= 0)
        return FALSE;
    const QFont font = selected ? *selected : widget->font();
    QFontMetrics fm(font);
    FONTMETRICS m{};
    QByteArray family = QFontInfo(font).family().toLocal8Bit();
    // The structure is zeroed and one byte less than the field is copied, so a long name is cut
    // and still terminated.
    std::strncpy(m.szFamilyname, family.constData(), sizeof m.szFamilyname - 1);
    std::strncpy(m.szFacename, family.constData(), sizeof m.szFacename - 1);
    DescribeFont(font, m);
    m.lEmHeight = fm.ascent();
    m.lXHeight = fm.xHeight();
    m.lMaxAscender = fm.ascent();
    m.lMaxDescender = fm.descent();
    m.lExternalLeading = fm.leading();
    m.lAveCharWidth = fm.averageCharWidth();
    m.lMaxCharInc = fm.maxWidth();
    m.lMaxBaselineExt = fm.height();
    // Copies no more than the caller has room for: a shorter buffer gets the leading fields, and a
    // longer one keeps its remaining bytes.
    std::memcpy(metrics, &m, std::min<size_t>(sizeof m, static_cast<size_t>(cbMetrics)));
    return TRUE;
}

LONG GpiCreateLogFont(HPS hps, PCSZ, LONG lcid, const FATTRS* attrs)
{
    const HWND hwnd = WindowOfPS(hps);
    // Ids run from 1 to 254.
    if (!hwnd || !attrs || lcid < 1 || lcid > 254)
        return GPI_ERROR;
    QWidget* widget = WidgetOf(hwnd);
    const QFont base = widget ? widget->font() : QGuiApplication::font();
    // Reusing an id replaces its font. If that id is selected, the next metrics query already uses
    // the new one, because the selection is held by id.
    FontsOfSpaces()[hps].fonts[lcid] = FontFromFattrs(*attrs, base);
    return HasFace(*attrs) ? FONT_MATCH : FONT_DEFAULT;
}

BOOL GpiSetCharSet(HPS hps, LONG lcid)
{
    if (!WindowOfPS(hps))
        return FALSE;
    LogicalFonts& fonts = FontsOfSpaces()[hps];
    // The default can always be selected; another id must have been created in this space first.
    if (lcid != LCID_DEFAULT && !fonts.fonts.count(lcid))
        return FALSE;
    fonts.selected = lcid;
    return TRUE;
}

BOOL GpiDeleteSetId(HPS hps, LONG lcid)
{
    auto it = FontsOfSpaces().find(hps);
    if (it == FontsOfSpaces().end() || !it->second.fonts.erase(lcid))
        return FALSE;
    // Without this the selection would name a font that is gone, and SelectedFont's lookup would
    // throw.
    if (it->second.selected == lcid)
        it->second.selected = LCID_DEFAULT;
    return TRUE;
}

HDC GpiQueryDevice(HPS hps)
{
    return WindowOfPS(hps) ? kScreenDevice : 0;
}

// Fills values[i] with capability start + i, so the array needs count entries. A count of 0
// succeeds and writes nothing.
BOOL DevQueryCaps(HDC hdc, LONG start, LONG count, LONG* values)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (hdc != kScreenDevice || !screen || !values || count < 0)
        return FALSE;
    for (LONG i = 0; i < count; ++i) {
        switch (start + i) {
        case CAPS_HORIZONTAL_FONT_RES:
            values[i] = static_cast<LONG>(std::lround(screen->logicalDotsPerInchX()));
            break;
        case CAPS_VERTICAL_FONT_RES:
            values[i] = static_cast<LONG>(std::lround(screen->logicalDotsPerInchY()));
            break;
        default:
            // One capability not handled here fails the whole call, though values before it are
            // already written.
            return FALSE;
        }
    }
    return TRUE;
}
