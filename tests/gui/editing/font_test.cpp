// Font selection: the size arithmetic, the dialog as the program fills it,
// the font applied and stored, and the stored font at the next start.
#include "program.h"
#include "rows.h"

#include "common/globals.h"
#include "editing/editing.h"
#include "shell/startup.h"

#include "pmgpi.h"
#include "pmmle.h"
#include "pmprf.h"
#include "testhooks/pmscript.h"
#include "qt/windowinternals.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <cstdlib>
#include <cstring>

namespace {

using qvtest::PrintTo;

struct SizeCase {
    const char* name;
    double points;
    LONG pixelsPerInch;
    LONG pixels;
};

// Dividing before multiplying truncates: one pixel short of the exact size.
const SizeCase kSizes[] = {
    {"TwelvePointsAt96Dpi", 12, 96, 15},
    {"TwelvePointsAt120Dpi", 12, 120, 19},
    {"NinePointsAt120Dpi", 9, 120, 15},
    {"TenAndAHalfPointsAt96Dpi", 10.5, 96, 13},
};

class FontSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FontSize, FromPointsAndResolution)
{
    const SizeCase& c = GetParam();
    EXPECT_EQ(PixelsFromPoints(static_cast<FIXED>(c.points * 65536), c.pixelsPerInch), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FontSize, ::testing::ValuesIn(kSizes),
                         qvtest::RowName());

LONG ScreenResolution(LONG caps)
{
    LONG value = 0;
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    DevQueryCaps(GpiQueryDevice(hps), caps, 1, &value);
    WinReleasePS(hps);
    return value;
}

FATTRS ControlAttrs()
{
    FATTRS attrs{};
    WinSendMsg(hwndMLE, MLM_QUERYFONT, &attrs, nullptr);
    return attrs;
}

QFontInfo ControlFont()
{
    return QFontInfo(WidgetOf(hwndMLE)->font());
}

bool StoredFont(FONTDLG* record)
{
    ULONG cb = sizeof *record;
    return PrfQueryProfileData(HINI_USERPROFILE, "KORA", "font", record, &cb) && cb == sizeof *record;
}

class FontTest : public ProgramTest {
protected:
    // The next start of the program, in this process: a new main window
    // that reads the profile as start-up does, and no size accepted yet.
    void Restart()
    {
        WinDestroyWindow(hwndFrame);
        fxLastPointSize = 0;
        Start();
    }
};

// The offscreen screen has 96 pixels per inch both ways. The size formula
// truncates twice (points to inches, then pixels), so 12 points give 15
// pixels where rounding would give 16.
TEST_F(FontTest, FontSizeFromResUsesTheScreensResolution)
{
    Start();
    ASSERT_EQ(ScreenResolution(CAPS_VERTICAL_FONT_RES), 96);
    ASSERT_EQ(ScreenResolution(CAPS_HORIZONTAL_FONT_RES), 96);
    const struct {
        SHORT points;
        LONG pixels;
    } sizes[] = {{8, 10}, {10, 13}, {12, 15}, {14, 18}};
    for (const auto& size : sizes) {
        FATTRS attrs{};
        FontSizeFromRes(MAKEFIXED(size.points, 0), &attrs);
        EXPECT_EQ(attrs.lMaxBaselineExt, size.pixels) << size.points << " points";
        EXPECT_EQ(attrs.lAveCharWidth, size.pixels) << size.points << " points";
    }
}

TEST_F(FontTest, ChosenFontIsAppliedStoredAndRestoredAtTheNextStart)
{
    Start();
    const FATTRS before = ControlAttrs();
    const std::string familyBefore = ControlFont().family().toStdString();
    pmscript::AnswerFontDialog(pmscript::FontChoice{"DejaVu Serif", 14, true, true});
    Command(IDM_FONT);

    ASSERT_EQ(pmscript::FontDialogs().size(), 1u);
    const pmscript::ShownFontDialog& shown = pmscript::FontDialogs()[0];
    EXPECT_EQ(shown.title, "font");
    EXPECT_EQ(shown.preview, "abcABC");
    EXPECT_EQ(shown.owner, hwndMLE);
    EXPECT_EQ(shown.fl, FNTS_CENTER | FNTS_INITFROMFATTRS);
    EXPECT_EQ(PixelsFromPoints(shown.fxPointSize, ScreenResolution(CAPS_VERTICAL_FONT_RES)), before.lMaxBaselineExt)
        << "opens at the control's size";
    EXPECT_STREQ(shown.attrs.szFacename, before.szFacename) << "starts from the control's font";
    EXPECT_EQ(shown.family, familyBefore);

    // An outline font's size comes from FontSizeFromRes, truncated.
    const LONG pixels = PixelsFromPoints(MAKEFIXED(14, 0), ScreenResolution(CAPS_VERTICAL_FONT_RES));
    const FATTRS applied = ControlAttrs();
    EXPECT_STREQ(applied.szFacename, "DejaVu Serif");
    EXPECT_EQ(applied.lMaxBaselineExt, pixels);
    EXPECT_EQ(applied.fsFontUse, FATTR_FONTUSE_OUTLINE);
    EXPECT_TRUE(applied.fsSelection & FATTR_SEL_BOLD);
    EXPECT_TRUE(applied.fsSelection & FATTR_SEL_ITALIC);
    EXPECT_EQ(ControlFont().family(), "DejaVu Serif");
    EXPECT_EQ(ControlFont().pixelSize(), pixels);

    FONTDLG stored{};
    ASSERT_TRUE(StoredFont(&stored));
    EXPECT_EQ(std::memcmp(&stored, &fontDlg, sizeof stored), 0) << "the whole record";
    EXPECT_EQ(std::memcmp(&stored.fAttrs, &applied, sizeof applied), 0);
    EXPECT_EQ(stored.fxPointSize, MAKEFIXED(14, 0));
    EXPECT_EQ(fxLastPointSize, MAKEFIXED(14, 0));

    // The next dialog of the run opens at the size accepted last.
    pmscript::AnswerFontDialog(std::nullopt);
    Command(IDM_FONT);
    ASSERT_EQ(pmscript::FontDialogs().size(), 2u);
    EXPECT_EQ(pmscript::FontDialogs()[1].fxPointSize, MAKEFIXED(14, 0));

    Restart();
    EXPECT_EQ(ControlFont().family(), "DejaVu Serif");
    EXPECT_EQ(ControlFont().pixelSize(), pixels);
    EXPECT_TRUE(ControlFont().bold());
    EXPECT_TRUE(ControlFont().italic());
}

TEST_F(FontTest, CancelChangesAndWritesNothing)
{
    Start();
    const FATTRS before = ControlAttrs();
    const QFontInfo fontBefore = ControlFont();
    pmscript::AnswerFontDialog(std::nullopt);
    Command(IDM_FONT);
    ASSERT_EQ(pmscript::FontDialogs().size(), 1u);
    FONTDLG stored{};
    EXPECT_FALSE(StoredFont(&stored));
    EXPECT_STREQ(ControlAttrs().szFacename, before.szFacename);
    EXPECT_EQ(ControlFont().family(), fontBefore.family());
    EXPECT_EQ(ControlFont().pixelSize(), fontBefore.pixelSize());
    EXPECT_EQ(fxLastPointSize, 0);
}

// OK in a dialog left as it opened keeps the font: the dialog opens at the
// control's face and at the size that gives its cell, and the stored record
// keeps the cell and the size.
struct UnchangedCase {
    const char* name;
    SHORT chosenPoints; // chosen in a dialog first; 0: the program's default font
    bool restart;       // then a new start, which restores it
    bool oddCell;       // instead, a stored font whose cell no whole point size gives
};

// A cell height that the size formula gives for no whole point size.
LONG CellOfNoWholePointSize()
{
    const LONG resolution = ScreenResolution(CAPS_VERTICAL_FONT_RES);
    for (LONG pixels = 12;; ++pixels) {
        bool given = false;
        for (SHORT points = 1; points < 100; ++points)
            given = given || PixelsFromPoints(MAKEFIXED(points, 0), resolution) == pixels;
        if (!given)
            return pixels;
    }
}

class OkWithoutAChange : public FontTest, public ::testing::WithParamInterface<UnchangedCase> {};

TEST_P(OkWithoutAChange, KeepsTheFontAndTheStoredSize)
{
    const UnchangedCase& c = GetParam();
    if (c.oddCell) {
        FONTDLG record{};
        record.cbSize = sizeof record;
        record.fAttrs.usRecordLength = sizeof(FATTRS);
        std::strcpy(record.fAttrs.szFacename, "DejaVu Sans Mono");
        record.fAttrs.lMaxBaselineExt = CellOfNoWholePointSize();
        record.fAttrs.fsType = FATTR_TYPE_FIXED;
        record.fAttrs.fsFontUse = FATTR_FONTUSE_OUTLINE;
        PrfWriteProfileData(HINI_USERPROFILE, "KORA", "font", &record, sizeof record);
    }
    Start();
    if (c.chosenPoints) {
        pmscript::AnswerFontDialog(pmscript::FontChoice{"DejaVu Sans Mono", double(c.chosenPoints)});
        Command(IDM_FONT);
    }
    if (c.restart)
        Restart();
    const FATTRS before = ControlAttrs();
    const int pixelsBefore = ControlFont().pixelSize();

    pmscript::FontChoice asOpened;
    asOpened.asOpened = true;
    pmscript::AnswerFontDialog(asOpened);
    Command(IDM_FONT);
    const pmscript::ShownFontDialog& shown = pmscript::FontDialogs().back();
    if (c.chosenPoints) {
        EXPECT_EQ(shown.fxPointSize, MAKEFIXED(c.chosenPoints, 0)) << "opens at the size chosen";
    }
    EXPECT_STREQ(ControlAttrs().szFacename, before.szFacename);
    EXPECT_EQ(ControlAttrs().fsSelection, before.fsSelection) << "bold, italic";
    EXPECT_EQ(ControlAttrs().lMaxBaselineExt, before.lMaxBaselineExt);
    EXPECT_EQ(ControlFont().pixelSize(), pixelsBefore);
    FONTDLG stored{};
    ASSERT_TRUE(StoredFont(&stored));
    EXPECT_EQ(stored.fAttrs.lMaxBaselineExt, before.lMaxBaselineExt);
    EXPECT_EQ(stored.fxPointSize, shown.fxPointSize);
}

const UnchangedCase kUnchanged[] = {
    {"RestoredFromTheLastRun", 12, true, false},
    {"ChosenInThisRun", 12, false, false},
    {"TheDefaultFont", 0, false, false},
    {"ACellNoWholePointSizeGives", 0, false, true},
};

INSTANTIATE_TEST_SUITE_P(Fonts, OkWithoutAChange, ::testing::ValuesIn(kUnchanged), qvtest::RowName());

struct MissingFaceCase {
    const char* name;
    USHORT fsType;
    bool fixedPitch;
    const char* fontconfig; // a machine's font configuration; nullptr: the tests' own
};

class MissingFace : public ProgramTest, public ::testing::WithParamInterface<MissingFaceCase> {};

TEST_P(MissingFace, StandsInAFontOfTheSamePitchAndSize)
{
    const MissingFaceCase& c = GetParam();
    FONTDLG record{};
    record.cbSize = sizeof record;
    record.fAttrs.usRecordLength = sizeof(FATTRS);
    std::strcpy(record.fAttrs.szFacename, "No Such Face Here");
    record.fAttrs.lMaxBaselineExt = 21;
    record.fAttrs.fsSelection = FATTR_SEL_ITALIC;
    record.fAttrs.fsType = c.fsType;
    record.fAttrs.fsFontUse = FATTR_FONTUSE_OUTLINE;
    PrfWriteProfileData(HINI_USERPROFILE, "KORA", "font", &record, sizeof record);
    if (c.fontconfig)
        ::setenv("FONTCONFIG_FILE", c.fontconfig, 1);
    Start();
    if (c.fontconfig) {
        ASSERT_FALSE(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).fixedPitch())
            << "the configuration should make the system's fixed font proportional";
    }
    const QFontInfo font = ControlFont();
    EXPECT_TRUE(QFontDatabase::hasFamily(font.family())) << font.family().toStdString();
    EXPECT_EQ(font.fixedPitch(), c.fixedPitch);
    EXPECT_EQ(font.pixelSize(), 21);
    EXPECT_TRUE(font.italic());
}

const MissingFaceCase kMissingFaces[] = {
    {"FixedPitch", FATTR_TYPE_FIXED, true, nullptr},
    {"Proportional", 0, false, nullptr},
    // As where the system's fixed font is Noto Sans Mono, which Qt does not
    // report as fixed pitch.
    {"FixedPitchThoughTheSystemFixedFontIsNot", FATTR_TYPE_FIXED, true, QV_FONTCONFIG_MONOSPACE_NOT_FIXED},
};

INSTANTIATE_TEST_SUITE_P(Records, MissingFace, ::testing::ValuesIn(kMissingFaces),
                         qvtest::RowName());

} // namespace
