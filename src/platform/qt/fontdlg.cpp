// WinFontDlg over QFontDialog, and the entries that stand for addresses in the
// font dialog's 32-bit record fields.
#include "../pmfont.h"
#include "../pmgpi.h"
#include "testhooks/modalhooks.h"
#include "fontattrs.h"
#include "windowinternals.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Opens Qt's font dialog on behalf of a FONTDLG record and writes the chosen font back into it.
// WinFontDlg resolves the record's strings through the slot table and lets InitialFont build the
// font to start from. Then either modalScript answers or RunDialog asks the user. ReportChoice
// runs only for an accepted font, so a cancelled dialog changes nothing but lReturn. The slot
// table, which turns pointers into small numbers for 32-bit fields, is shared by all callers and
// guarded by slotMutex.
std::mutex slotMutex;
// Callers hold slotMutex for as long as they use the reference. Entries are only appended, so a
// number once given out keeps its meaning.
std::vector<const void*>& SlotTable()
{
    static std::vector<const void*> entries;
    return entries;
}

// Returns a copy, so the text survives later writes to the caller's buffer. Slot 0 and unknown
// slots give an empty string.
std::string StringAt(ULONG slot)
{
    const auto* text = static_cast<const char*>(SlotToPtr(slot));
    return text ? text : "";
}

double ScreenDpiY()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

// The dialog finds the style it opens at by name and otherwise takes the
// face's first style, an oblique one for some faces: name the face's style
// of the font's slant and nearest weight ("Book", not "Normal").
void NameStyle(QFont& font)
{
    // Asks for the family Qt really resolves to, since the requested one may not be installed and
    // would then have no styles to list.
    const QString family = QFontInfo(font).family();
    QString best;
    int bestDistance = INT_MAX;
    for (const QString& style : QFontDatabase::styles(family)) {
        // Oblique counts as slanted too (QFontDatabase::italic says no).
        const bool slanted = QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
        if (slanted != font.italic())
            continue;
        const int distance = std::abs(QFontDatabase::weight(family, style) - font.weight());
        // The strict comparison keeps the first of two equally near styles: for weight 400 with
        // styles at 300 and 500, the one listed first wins.
        if (distance < bestDistance) {
            best = style;
            bestDistance = distance;
        }
    }
    // If no style has the wanted slant, the font stays as it was.
    if (!best.isEmpty())
        font.setStyleName(best);
}

// The font the dialog starts from, sized in points as the dialog shows them.
QFont InitialFont(const FONTDLG& dlg, const std::string& family)
{
    const QFont base = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont font = base;
    // Attributes take precedence over the family name; with neither, the system's fixed font is
    // the start.
    if (dlg.fl & FNTS_INITFROMFATTRS)
        font = FontFromFattrs(dlg.fAttrs, base);
    else if (!family.empty())
        font.setFamilies({QString::fromLocal8Bit(family.c_str())});
    // fxPointSize is 16.16 fixed point, so 819200 means 12.5 points, and it overrides any size
    // from the attributes. Otherwise a pixel size is converted and rounded to tenths: 15 pixels at
    // 96 dpi are 11.25 points, which becomes 11.3.
    if (dlg.fxPointSize > 0)
        font.setPointSizeF(dlg.fxPointSize / 65536.0);
    else if (font.pixelSize() > 0)
        font.setPointSizeF(std::round(font.pixelSize() * 72.0 / ScreenDpiY() * 10) / 10);
    // Must come last, because it matches against the family, weight and slant settled above.
    NameStyle(font);
    return font;
}

std::optional<QFont> RunDialog(HWND hwndOwner, const QFont& initial, const std::string& title,
                               const std::string& preview)
{
    QWidget* owner = IsRealWindow(hwndOwner) ? WidgetOf(hwndOwner) : nullptr;
    QFontDialog dlg(initial, owner ? owner->window() : nullptr);
    // The search for the sample field below needs Qt's own widgets, which a native dialog would
    // not have.
    dlg.setOption(QFontDialog::DontUseNativeDialog);
    dlg.setWindowTitle(QString::fromLocal8Bit(title.c_str()));
    // The sample is the line edit in the dialog's group box.
    if (!preview.empty())
        for (QGroupBox* group : dlg.findChildren<QGroupBox*>())
            for (QLineEdit* sample : group->findChildren<QLineEdit*>())
                sample->setText(QString::fromLocal8Bit(preview.c_str()));
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.selectedFont();
}

QFont ScriptedFont(const pmscript::FontChoice& choice, const QFont& initial)
{
    if (choice.asOpened) {
        // What the dialog shows and gives back on OK: it keeps whole points.
        QFontDialog dlg(initial);
        dlg.setOption(QFontDialog::DontUseNativeDialog);
        return dlg.currentFont();
    }
    QFont font(QString::fromStdString(choice.family));
    font.setPointSizeF(choice.points);
    font.setBold(choice.bold);
    font.setItalic(choice.italic);
    return font;
}

void ReportChoice(FONTDLG& dlg, const QFont& chosen)
{
    // Qt reports a point size of -1 for a font sized in pixels, hence the conversion.
    const double points =
        chosen.pointSizeF() > 0 ? chosen.pointSizeF() : chosen.pixelSize() * 72.0 / ScreenDpiY();
    QFont font = chosen;
    font.setPointSizeF(points);
    const QFontInfo info(font);
    dlg.lReturn = DID_OK;
    dlg.fxPointSize = static_cast<FIXED>(std::lround(points * 65536));
    dlg.fAttrs = FattrsFromFont(font);
    // Rounds Qt's weight to the nearest hundred and maps it to 1 to 9: 400 gives 4, 700 gives 7,
    // and 1000 is held at 9.
    dlg.usWeight = static_cast<USHORT>(std::clamp((info.weight() + 50) / 100, 1, 9));
    // An unset stretch is 0 and counts as 100, which gives 5; a stretch of 200 gives 9.
    dlg.usWidth = static_cast<USHORT>(std::clamp((font.stretch() > 0 ? font.stretch() : 100) / 25 + 1, 1, 9));
    dlg.flType = info.fixedPitch() ? FM_TYPE_FIXED : 0;
    // The family buffer is input and output at once. It is written only if its slot resolves and
    // its length is not 0, which also keeps the subtraction below from wrapping.
    if (auto* family = static_cast<char*>(SlotToPtr(dlg.pszFamilyname)); family && dlg.usFamilyBufLen > 0) {
        const QByteArray name = info.family().toLocal8Bit();
        // Leaves room for the terminator: a buffer of 32 takes at most 31 bytes of the name.
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(name.size()), dlg.usFamilyBufLen - 1u);
        std::memcpy(family, name.constData(), n);
        family[n] = '\0';
    }
}

} // namespace

// Numbers start at 1, so 0 can stand for null. A pointer seen before gets its old number again,
// which keeps repeated calls with the same buffer from growing the table.
ULONG PtrToSlot(const void* p)
{
    if (!p)
        return 0;
    std::lock_guard lock(slotMutex);
    auto& entries = SlotTable();
    const auto it = std::find(entries.begin(), entries.end(), p);
    if (it != entries.end())
        return static_cast<ULONG>(it - entries.begin()) + 1;
    entries.push_back(p);
    return static_cast<ULONG>(entries.size());
}

// Drops the const under which the pointer was stored. ReportChoice writes through the result, so
// the family name's slot must stand for writable memory.
void* SlotToPtr(ULONG slot)
{
    std::lock_guard lock(slotMutex);
    const auto& entries = SlotTable();
    return slot >= 1 && slot <= entries.size() ? const_cast<void*>(entries[slot - 1]) : nullptr;
}

HWND WinFontDlg(HWND, HWND hwndOwner, FONTDLG* pfntd)
{
    if (!pfntd || pfntd->cbSize < sizeof(FONTDLG))
        return NULLHANDLE;
    // Set before anything is shown, so every path without a chosen font reports a cancel.
    pfntd->lReturn = DID_CANCEL;
    const std::string title = StringAt(pfntd->pszTitle);
    const std::string preview = StringAt(pfntd->pszPreview);
    const std::string family = StringAt(pfntd->pszFamilyname);

    std::optional<QFont> chosen;
    if (modalScript) {
        pmscript::ShownFontDialog shown{hwndOwner, title,  preview, family, pfntd->fAttrs, pfntd->fxPointSize,
                                        pfntd->fl,  std::nullopt};
        // An answer that is empty at either level counts as a cancel; no dialog is opened in its
        // place.
        if (auto answer = modalScript->fontDialog(shown); answer && *answer)
            chosen = ScriptedFont(**answer, InitialFont(*pfntd, family));
    } else {
        chosen = RunDialog(hwndOwner, InitialFont(*pfntd, family), title, preview);
    }
    if (chosen)
        ReportChoice(*pfntd, *chosen);
    // Says only that the request was handled, after a cancel too; the outcome is in lReturn.
    return reinterpret_cast<HWND>(1);
}
