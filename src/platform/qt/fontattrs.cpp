// Font attributes and Qt fonts.
#include "fontattrs.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstring>

namespace {

QString FaceOf(const FATTRS& attrs)
{
    // The length is bounded by FACESIZE, so a name that fills the whole array without a terminator
    // is not read past its end.
    return QString::fromLocal8Bit(attrs.szFacename, static_cast<qsizetype>(strnlen(attrs.szFacename, FACESIZE)));
}

double ScreenDpiY()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

bool ReportedFixedPitch(const QString& family)
{
    // QFontInfo describes the font Qt actually matched, so the answer for a family that is not
    // installed is about its substitute; callers check hasFamily first where that matters.
    return !family.isEmpty() && QFontInfo(QFont(family)).fixedPitch();
}

// A fixed-pitch face for a missing one. The system's fixed font comes first,
// but it is not always one Qt takes for fixed pitch (Noto Sans Mono has some
// double-width glyphs, so fontconfig calls it dual-spaced): then common
// fixed-pitch faces, then any face the font database calls fixed pitch.
QString FixedPitchStandIn()
{
    const QString system = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    if (ReportedFixedPitch(system))
        return system;
    for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Courier New", "Nimbus Mono PS"})
        if (QFontDatabase::hasFamily(family) && ReportedFixedPitch(family))
            return family;
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family) && ReportedFixedPitch(family))
            return family;
    // Nothing passed the test, so the system's fixed font is used even though Qt does not report
    // it as fixed pitch.
    return system;
}

} // namespace

bool HasFace(const FATTRS& attrs)
{
    const QString face = FaceOf(attrs);
    return !face.isEmpty() && QFontDatabase::hasFamily(face);
}

// The base supplies what the attributes leave open: an empty face name keeps its family, and a
// height of zero or less keeps its size. The four style flags always replace the base's, so a bold
// base turns regular when FATTR_SEL_BOLD is not set.
QFont FontFromFattrs(const FATTRS& attrs, const QFont& base)
{
    QFont font = base;
    const QString face = FaceOf(attrs);
    if (HasFace(attrs)) {
        font.setFamilies({face});
    } else if (!face.isEmpty()) {
        const bool fixed = attrs.fsType & FATTR_TYPE_FIXED;
        font.setFamilies({fixed ? FixedPitchStandIn() : QFontInfo(QGuiApplication::font()).family()});
        font.setStyleHint(fixed ? QFont::TypeWriter : QFont::AnyStyle);
    }
    if (attrs.lMaxBaselineExt > 0)
        font.setPixelSize(attrs.lMaxBaselineExt);
    font.setBold(attrs.fsSelection & FATTR_SEL_BOLD);
    font.setItalic(attrs.fsSelection & FATTR_SEL_ITALIC);
    font.setUnderline(attrs.fsSelection & FATTR_SEL_UNDERSCORE);
    font.setStrikeOut(attrs.fsSelection & FATTR_SEL_STRIKEOUT);
    font.setKerning(false);
    return font;
}

FATTRS FattrsFromFont(const QFont& font)
{
    const QFontInfo info(font);
    FATTRS a{};
    a.usRecordLength = sizeof(FATTRS);
    a.fsSelection = static_cast<USHORT>((font.bold() ? FATTR_SEL_BOLD : 0) | (font.italic() ? FATTR_SEL_ITALIC : 0) |
                                        (font.underline() ? FATTR_SEL_UNDERSCORE : 0) |
                                        (font.strikeOut() ? FATTR_SEL_STRIKEOUT : 0));
    const QByteArray family = info.family().toLocal8Bit();
    // The struct is zeroed and at most FACESIZE - 1 bytes are copied, so the name stays
    // terminated; a longer one is cut.
    std::strncpy(a.szFacename, family.constData(), FACESIZE - 1);
    a.usCodePage = 850;
    // pixelSize() is -1 for a font sized in points, which is then converted: 12 points at 96 dpi
    // give 12 * 96 / 72 = 16. FontFromFattrs reads this field back as a pixel size.
    a.lMaxBaselineExt = font.pixelSize() > 0 ? font.pixelSize()
                                             : static_cast<LONG>(std::lround(font.pointSizeF() * ScreenDpiY() / 72.0));
    QFont sized = font;
    // The average width is measured at the stored pixel height, so the two fields agree;
    // setPixelSize needs a value above zero.
    sized.setPixelSize(std::max<LONG>(1, a.lMaxBaselineExt));
    a.lAveCharWidth = QFontMetrics(sized).averageCharWidth();
    a.fsType = info.fixedPitch() ? FATTR_TYPE_FIXED : 0;
    const bool outline = QFontDatabase::isScalable(info.family(), QFontDatabase::styleString(font));
    a.fsFontUse = outline ? FATTR_FONTUSE_OUTLINE : 0;
    return a;
}
