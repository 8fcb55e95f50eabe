// Start-up, the settings it reads, the status line and the editor's notifications.
#include "program.h"
#include "rows.h"

#include "documents/documents.h"
#include "common/globals.h"

#include "pmfont.h"
#include "pmgpi.h"
#include "pmmle.h"
#include "pmprf.h"
#include "testhooks/pmscript.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Coordinates are those of the Presentation Manager: x and y name the lower left corner and y
// grows upwards.
SWP FramePos()
{
    SWP swp;
    WinQueryWindowPos(hwndFrame, &swp);
    return swp;
}

// Sends the timer message straight to the client window, so the status line is brought up to date
// before the call returns and no test waits for a real timer.
void Tick()
{
    WinSendMsg(hwndClient, WM_TIMER, MPFROMSHORT(1), nullptr);
}

using StartupTest = ProgramTest;

TEST_F(StartupTest, WithoutArgumentShowsAnEmptyUntitledDocumentAtTheDefaultPlace)
{
    Start();
    EXPECT_EQ(Title(), "Untitled");
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(fModified, 0u);
    EXPECT_EQ(fWordWrap, 0u);
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYWRAP, nullptr, nullptr)));
    SWP swp = FramePos();
    EXPECT_EQ(swp.x, 10);
    EXPECT_EQ(swp.y, 10);
    EXPECT_EQ(swp.cx, 600);
    EXPECT_EQ(swp.cy, 400);
}

TEST_F(StartupTest, LoadsOnlyTheFirstArgument)
{
    WriteFile(Path("first.txt"), "first\r\n");
    WriteFile(Path("second.txt"), "second\n");
    // The second file exists and could be loaded, so its absence from title and text comes from
    // the choice of the first argument and not from a failure.
    Start({Path("first.txt").string(), Path("second.txt").string()});
    EXPECT_EQ(Title(), Path("first.txt").string());
    EXPECT_EQ(Text(), "first\r\n");
    EXPECT_EQ(fModified, 0u);
}

// ---- Stored records: used when they give a usable window and font, else
// the defaults, as if missing. The screen here is 800 x 600.

std::string PositionRecord(LONG x, LONG y, LONG cx, LONG cy)
{
    std::string bytes;
    // Each value takes four bytes, lowest first, 16 in all: 500 (0x1F4) becomes F4 01 00 00. The
    // cast to ULONG gives negative values their two's complement, so -400 becomes 70 FE FF FF.
    for (LONG v : {x, y, cx, cy})
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(static_cast<ULONG>(v) >> (8 * i));
    return bytes;
}

LONG VerticalFontResolution()
{
    WinInitialize(0); // the screen is known from here on; start-up's own call does nothing more
    LONG resolution = 0;
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    DevQueryCaps(GpiQueryDevice(hps), CAPS_VERTICAL_FONT_RES, 1, &resolution);
    WinReleasePS(hps);
    return resolution;
}

std::string FontRecord(const std::string& face, LONG pixels)
{
    // Zeroed first, so that a shorter face name is followed by a zero and the fields not set here
    // have a fixed value.
    FONTDLG dlg{};
    dlg.cbSize = sizeof dlg;
    dlg.fAttrs.usRecordLength = sizeof(FATTRS);
    // At most FACESIZE bytes are copied. A name of exactly that length fills the field and leaves
    // no ending zero, which the row "FontWithUnendedFace" relies on.
    std::memcpy(dlg.fAttrs.szFacename, face.data(), std::min<std::size_t>(face.size(), FACESIZE));
    dlg.fAttrs.lMaxBaselineExt = pixels;
    // Bold is one of the attributes the test compares, next to the face and the height.
    dlg.fAttrs.fsSelection = FATTR_SEL_BOLD;
    return std::string(reinterpret_cast<const char*>(&dlg), sizeof dlg);
}

// The fewest pixels that are at least, and the most that are at most, this many points.
LONG PixelsAtLeast(LONG points) { return (points * VerticalFontResolution() + 71) / 72; }
// The two round in opposite directions, so that one pixel further lies outside the range. At a
// resolution of 96, 4 points are 5.33 pixels: at least gives 6, and 5 is too small. 200 points are
// 266.67 pixels: at most gives 266, and 267 is too large.
LONG PixelsAtMost(LONG points) { return points * VerticalFontResolution() / 72; }

struct StoredRecord {
    const char* name;
    const char* key;
    // A function and not the bytes themselves, because the font sizes depend on the screen's
    // resolution. The table is built before any test runs; the record is made inside the test.
    std::string (*bytes)();
    // False means that start-up must behave as if the record were missing.
    bool used;
};
using qvtest::PrintTo;

// Most position rows sit on or just past a limit. 200 x 100 is the smallest size taken and 800 x
// 600 the largest; 199, 99 and 801 are refused. A window at x = 700 keeps 100 of the 800 columns
// on the screen and is used, at 701 it keeps 99 and is not. At y = -399 a window 400 high shows
// one row. With 0x7FFFFFFF, the largest signed 32-bit number, adding the width or height overflows
// unless the check avoids it.
const StoredRecord kStoredRecords[] = {
    {"PositionAsStored", "position", [] { return PositionRecord(40, 50, 500, 300); }, true},
    {"PositionPartlyOffTheScreen", "position", [] { return PositionRecord(700, 20, 300, 200); }, true},
    {"PositionAsHighAsTheScreen", "position", [] { return PositionRecord(100, 0, 600, 600); }, true},
    {"PositionOfTheSmallestSize", "position", [] { return PositionRecord(10, 10, 200, 100); }, true},
    {"PositionOfTheWrongSize", "position", [] { return PositionRecord(100, 100, 300, 200).substr(0, 12); }, false},
    {"PositionHuge", "position", [] { return PositionRecord(0, 0, 100000, 100000); }, false},
    {"PositionWiderThanTheScreen", "position", [] { return PositionRecord(0, 0, 801, 400); }, false},
    {"PositionEmptyFarAway", "position", [] { return PositionRecord(-100000, -100000, 0, 0); }, false},
    {"PositionEmpty", "position", [] { return PositionRecord(10, 10, 0, 0); }, false},
    {"PositionNegativeSize", "position", [] { return PositionRecord(10, 10, -600, -400); }, false},
    {"PositionOnePixelOffTheScreen", "position", [] { return PositionRecord(5000, 5000, 1, 1); }, false},
    {"PositionTooNarrow", "position", [] { return PositionRecord(10, 10, 199, 400); }, false},
    {"PositionTooLow", "position", [] { return PositionRecord(10, 10, 600, 99); }, false},
    {"PositionOffTheScreen", "position", [] { return PositionRecord(5000, 5000, 600, 400); }, false},
    {"PositionLessThanAStripOnTheScreen", "position", [] { return PositionRecord(701, 20, 300, 200); }, false},
    {"PositionBelowTheScreen", "position", [] { return PositionRecord(10, -399, 600, 400); }, false},
    {"PositionAtTheEndOfTheRange", "position", [] { return PositionRecord(0x7FFFFFFF, 0x7FFFFFFF, 600, 400); }, false},
    {"Font", "font", [] { return FontRecord("DejaVu Sans Mono", PixelsAtLeast(12)); }, true},
    {"FontOfFourPoints", "font", [] { return FontRecord("DejaVu Sans Mono", PixelsAtLeast(4)); }, true},
    {"FontOfTwoHundredPoints", "font", [] { return FontRecord("DejaVu Sans Mono", PixelsAtMost(200)); }, true},
    {"FontOfTheWrongSize", "font", [] { return FontRecord("DejaVu Sans Mono", PixelsAtLeast(12)).substr(0, 10); }, false},
    {"FontBelowFourPoints", "font", [] { return FontRecord("DejaVu Sans Mono", PixelsAtLeast(4) - 1); }, false},
    {"FontAboveTwoHundredPoints", "font", [] { return FontRecord("DejaVu Sans Mono", PixelsAtMost(200) + 1); }, false},
    {"FontOfTwoThousandPixels", "font", [] { return FontRecord("DejaVu Sans Mono", 2000); }, false},
    {"FontOfNoSize", "font", [] { return FontRecord("DejaVu Sans Mono", 0); }, false},
    {"FontHugeWithoutFace", "font", [] { return FontRecord("", 100000); }, false},
    {"FontWithoutFace", "font", [] { return FontRecord("", PixelsAtLeast(12)); }, false},
    {"FontWithControlCharacterInFace", "font", [] { return FontRecord("Mono\x01", PixelsAtLeast(12)); }, false},
    {"FontWithUnendedFace", "font", [] { return FontRecord(std::string(FACESIZE, 'M'), PixelsAtLeast(12)); }, false},
    {"FontOfRandomBytes", "font", [] { return RandomBytes(sizeof(FONTDLG), 7); }, false},
};

class StoredRecordTest : public ProgramTest, public ::testing::WithParamInterface<StoredRecord> {};

// The font attributes of an edit control that was given no font.
FATTRS DefaultFont()
{
    // Needs a started program, since the probe is a child of hwndClient. Asking a fresh control
    // keeps the expected default right whatever font the system supplies. The probe has no size
    // and is destroyed before returning.
    HWND probe = WinCreateWindow(hwndClient, WC_MLE, nullptr, 0, 0, 0, 0, 0, hwndClient, HWND_TOP, 501, nullptr, nullptr);
    FATTRS attrs{};
    WinSendMsg(probe, MLM_QUERYFONT, &attrs, nullptr);
    WinDestroyWindow(probe);
    return attrs;
}

TEST_P(StoredRecordTest, IsUsedOnlyWhenItGivesAUsableWindowOrFont)
{
    const StoredRecord& row = GetParam();
    const std::string bytes = row.bytes();
    // Must come before Start, which reads the profile once on its way up.
    PrfWriteProfileData(HINI_USERPROFILE, "KORA", row.key, bytes.data(), static_cast<ULONG>(bytes.size()));
    Start();
    SWP swp = FramePos();
    FATTRS font{};
    WinSendMsg(hwndMLE, MLM_QUERYFONT, &font, nullptr);
    // A position row expects the default font, and a refused font row does too. The pointer looks
    // into bytes, which outlives it.
    const FATTRS expectedFont = row.used && std::string(row.key) == "font"
                                    ? reinterpret_cast<const FONTDLG*>(bytes.data())->fAttrs
                                    : DefaultFont();
    EXPECT_STREQ(font.szFacename, expectedFont.szFacename);
    EXPECT_EQ(font.lMaxBaselineExt, expectedFont.lMaxBaselineExt);
    EXPECT_EQ(font.fsSelection, expectedFont.fsSelection);
    std::array<LONG, 4> expectedPosition{10, 10, 600, 400};
    // Each position row marked as used holds the full 16 bytes, so the copy stays inside the
    // record. Font rows keep the default place.
    if (row.used && std::string(row.key) == "position")
        std::memcpy(expectedPosition.data(), bytes.data(), sizeof expectedPosition); // little-endian as stored
    // The extra parentheses keep the commas in the braces from being taken as separate macro
    // arguments.
    EXPECT_EQ((std::array<LONG, 4>{swp.x, swp.y, swp.cx, swp.cy}), expectedPosition);
}

INSTANTIATE_TEST_SUITE_P(Rows, StoredRecordTest, ::testing::ValuesIn(kStoredRecords), qvtest::RowName{});

TEST_F(StartupTest, IgnoresAProfileThatIsNotARegularFile)
{
    std::filesystem::create_directories(dir / "config" / "quorvane");
    ASSERT_EQ(::mkfifo((dir / "config" / "quorvane" / "profile.ini").c_str(), 0600), 0);
    Start(); // must not block on the FIFO
    // The default width shows that start-up went on without the profile.
    EXPECT_EQ(FramePos().cx, 600);
}

TEST_F(StartupTest, StatusLineFollowsTheCursorOnlyOnceItMoves)
{
    std::string text;
    for (int i = 0; i < 11; ++i)
        text += "line\r\n";
    text += "123456789\n";
    WriteFile(Path("lines.txt"), text);
    Start({Path("lines.txt").string()});
    // The load leaves its report in the status line; the first tick must not overwrite it.
    const std::string loadReport = Status();

    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    Tick();
    EXPECT_EQ(Status(), loadReport) << "the cursor has not moved from offset 0";

    const IPT offset = 11 * 6 + 6; // line 12, column 7
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(offset), MPFROMLONG(offset));
    Tick();
    // The numbers are padded to a fixed width, 6 for the line and 5 for the column, so "col:" does
    // not shift as the line number grows.
    EXPECT_EQ(Status(), "line: 12    col: 7    ");

    Command(IDM_ABOUT);
    EXPECT_EQ(Status(), "Quorvane 1.1");
    Tick();
    EXPECT_EQ(Status(), "Quorvane 1.1") << "unchanged until the cursor moves";
    // Offset 0 again, but this time the cursor comes from 72, so the tick counts it as a move and
    // replaces the About text.
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    Tick();
    EXPECT_EQ(Status(), "line: 1     col: 1    ");
}

TEST_F(StartupTest, ChangesMarkTheDocumentModified)
{
    Start();
    // The flag is 0 after a start without argument, so the 1 comes from this change.
    SetText("typed");
    EXPECT_EQ(fModified, 1u);
}

TEST_F(StartupTest, OverflowShowsOneMessageAndKeepsWhatFits)
{
    Start();
    // With room for 10 bytes, the load of 25 overflows in its first chunk and the first 10 stay.
    WinSendMsg(hwndMLE, MLM_SETTEXTLIMIT, MPFROMLONG(10), nullptr);
    WriteFile(Path("big.txt"), std::string(25, 'x'));
    // The box appears inside LoadFile, so its answer has to be ready beforehand.
    pmscript::AnswerMessageBox(MBID_OK);
    LoadFile(Path("big.txt").c_str());
    ASSERT_EQ(pmscript::MessageBoxes().size(), 1u);
    const auto& box = pmscript::MessageBoxes()[0];
    EXPECT_EQ(box.text, "File too large for MLE");
    EXPECT_EQ(box.title, "Editor");
    EXPECT_EQ(box.style, MB_OK | MB_MOVEABLE);
    EXPECT_EQ(box.owner, HWND_DESKTOP);
    EXPECT_EQ(Text(), std::string(10, 'x'));
}

} // namespace
