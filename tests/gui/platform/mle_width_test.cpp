// Wide characters in the edit control: East Asian wide letters and emoji
// take two cells of a fixed-pitch face, whatever their glyphs' widths, so
// columns line up in each face; clicks land where the text is painted; and
// an emoji is drawn in colour where a colour emoji font is installed.
#include "mle/view/mleclass.h"
#include "mle/view/mlepaint.h"
#include "mle/view/mleview.h"
#include "mle/view/wideglyphs.h"
#include "pmmle.h"
#include "pmwin.h"
#include "qt/windowinternals.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qvtest::PrintTo;

// Each test gets a fresh edit control, set up through window calls and messages as a program would
// do it, but inspected through the MleView behind it. UseFace picks the font, Paint lays out a
// text and renders it into an image, and the tests then compare pixels or cursor positions with
// the view's own metrics.
class MleWidth : public testing::Test {
protected:
    void SetUp() override
    {
        WinInitialize(0);
        RegisterMleClass();
        mle = WinCreateWindow(HWND_DESKTOP, WC_MLE, "", WS_VISIBLE, 0, 0, 600, 300, NULLHANDLE, HWND_TOP, 500,
                              nullptr, nullptr);
        ASSERT_NE(mle, NULLHANDLE);
    }
    void TearDown() override { WinDestroyWindow(mle); }

    MleView& View() { return *qobject_cast<MleView*>(WidgetOf(mle)); }

    // Sets the control's face; false when the machine lacks it.
    bool UseFace(const char* face)
    {
        FATTRS attrs{};
        attrs.usRecordLength = sizeof attrs;
        // At most one byte less than the field is copied, so the zeroed last byte still ends a
        // name that is too long.
        std::strncpy(attrs.szFacename, face, sizeof attrs.szFacename - 1);
        attrs.lMaxBaselineExt = 20;
        attrs.fsType = FATTR_TYPE_FIXED;
        WinSendMsg(mle, MLM_SETFONT, &attrs, nullptr);
        // QFontInfo reports the font that was actually matched, not the one asked for, so a
        // substituted face shows up here as a different family.
        return QFontInfo(View().font()).family() == QString::fromLatin1(face);
    }

    QImage Paint(const std::string& text)
    {
        WinSetWindowText(mle, text.c_str());
        View().GetEditor().SetSelection(0, 0);
        // Four lines are more than these texts fill. A new QImage holds undefined pixels, so the
        // comparisons rely on PaintTo covering the whole rectangle, background included.
        QImage image(400, 4 * View().GetMetrics().lineHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        View().PaintTo(painter, image.rect());
        return image;
    }

    HWND mle = NULLHANDLE;
};

// Assumes dark text on a light ground; faint antialiased fringes are lighter than the limit and do
// not move an edge.
bool Inked(QRgb pixel) { return qGray(pixel) < 160; }

// The rightmost inked column of each painted row (-1: none).
std::vector<int> RightEdges(const QImage& image, int lineHeight)
{
    // The division drops a partial last row, and the loop below stops at the same height, so y /
    // lineHeight stays a valid index.
    std::vector<int> edges(static_cast<std::size_t>(image.height() / lineHeight), -1);
    for (int y = 0; y < static_cast<int>(edges.size()) * lineHeight; ++y)
        for (int x = image.width() - 1; x >= 0; --x)
            if (Inked(image.pixel(x, y))) {
                // The scan runs from the right, so the first inked pixel settles this scan line;
                // the row's edge is the maximum over all its scan lines.
                int& edge = edges[static_cast<std::size_t>(y / lineHeight)];
                edge = std::max(edge, x);
                break;
            }
    return edges;
}

// Because both strings end in the same bar, the rightmost ink of either row is the bar's. Its
// position shows how many cells came before it, whatever the glyphs themselves look like.
struct Pair {
    const char* name;
    const char* wide; // ends in a bar
    const char* narrow; // the same cells of ASCII, ending in a bar
};

// The ASCII side spells out the expected cell count: four ideographs make 4 * 2 = 8 cells, hence
// eight letters. An "e" with its combining accent takes 1 and the ideograph after it 2, hence
// "abc".
const Pair kPairs[] = {
    {"CJK ideographs", "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87|", "abcdefgh|"},
    {"Hangul and fullwidth letters", "\xED\x95\x9C\xEF\xBC\xA1|", "abcd|"},
    {"Emoji", "\xF0\x9F\x98\x80|", "ab|"},
    {"Flag of two regional indicators", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA|", "ab|"},
    {"Emoji with a skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD|", "ab|"},
    {"Symbol with the emoji selector", "\xE2\x9D\xA4\xEF\xB8\x8F|", "ab|"},
    {"Emoji ZWJ sequence", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB|", "ab|"},
    {"Combining mark adds no cell", "e\xCC\x81\xE4\xB8\xAD|", "abc|"},
    {"Narrow symbols stay one cell", "\xE2\x86\x92\xD0\x96|", "ab|"},
};

class MleWidthFace : public MleWidth, public testing::WithParamInterface<const char*> {};

TEST_P(MleWidthFace, WideCharactersAndEmojiTakeTwoCellsSoColumnsLineUp)
{
    if (!UseFace(GetParam()))
        GTEST_SKIP() << GetParam() << " is not installed";
    const int lineHeight = View().GetMetrics().lineHeight;
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.name);
        const std::vector<int> edges = RightEdges(Paint(std::string(pair.wide) + "\n" + pair.narrow), lineHeight);
        // Two blank rows would both give -1 and compare equal, so the narrow row must have ink
        // first.
        ASSERT_GE(edges[1], 0);
        EXPECT_EQ(edges[0], edges[1]);
    }
}

TEST_P(MleWidthFace, AClickLandsOnTheCharacterPaintedThere)
{
    if (!UseFace(GetParam()))
        GTEST_SKIP() << GetParam() << " is not installed";
    // Two ideographs, an emoji, a flag, then "x": a click a little into a
    // cell lands before the character that begins there, and no click lands
    // inside the flag's pair of regional indicators.
    const std::string text = "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80\xF0\x9F\x87\xA9\xF0\x9F\x87\xAAx";
    // Called to set the text and have it laid out and painted; the image is not needed.
    Paint(text);
    const mle::Metrics& m = View().GetMetrics();
    // Cursor positions count UTF-8 bytes: each ideograph has 3, the emoji 4 and the flag 2 * 4, so
    // "x" begins at 3 + 3 + 4 + 8 = 18. In cells the characters begin at 0, 2, 4, 6 and 8. Cell
    // 7.6 is past the flag's middle at 7, so it goes to the flag's end, 18, and not to 14 between
    // its halves.
    const struct {
        double cell;
        IPT cursor;
    } clicks[] = {{2.3, 3}, {4.3, 6}, {6.3, 10}, {7.6, 18}, {8.3, 18}};
    for (const auto& click : clicks) {
        const QPointF at(2 + click.cell * m.widths.advance['m'], 0.5 * m.lineHeight); // 2: the margin
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so the cursor can be read right after the release without
        // running an event loop.
        QApplication::sendEvent(View().viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(View().viewport(), &release);
        EXPECT_EQ(View().GetEditor().Cursor(), click.cursor) << "cell " << click.cell;
    }
}

// The face names contain spaces, which gtest does not accept in test names, hence the conversion.
INSTANTIATE_TEST_SUITE_P(Faces, MleWidthFace,
                         testing::Values("DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return qvtest::SafeTestName(info.param);
                         });

TEST_F(MleWidth, EmojiIsDrawnInColourAtTheTextsHeight)
{
    ASSERT_TRUE(UseFace("DejaVu Sans Mono"));
    QFont emoji;
    emoji.setFamilies({QStringLiteral("emoji")});
    if (QFontInfo(emoji).family() != QStringLiteral("Noto Color Emoji"))
        GTEST_SKIP() << "no colour emoji font";
    const QImage image = Paint("\xF0\x9F\x98\x80");
    const mle::Metrics& m = View().GetMetrics();
    // The only character sits at the left of the first row, so the opposite corner shows plain
    // background.
    const QColor base = image.pixelColor(image.width() - 1, image.height() - 1);
    int coloured = 0;
    // Starting values that fail when nothing is painted: with a line height of 20 the measured
    // height would be -1 - 20 + 1 = -20.
    int top = m.lineHeight;
    int bottom = -1;
    for (int y = 0; y < m.lineHeight; ++y)
        for (int x = 0; x < static_cast<int>(4 * m.widths.advance['m']); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == base)
                continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            // Adds one for each strongly coloured pixel; greys have a saturation of 0.
            coloured += c.saturation() > 100;
        }
    EXPECT_GT(coloured, m.lineHeight * 2); // not a grey outline
    EXPECT_GE(bottom - top + 1, m.ascent * 3 / 4); // not a tiny one
}

struct CellsRow {
    const char* name;
    char32_t first;
    char32_t second;
    int cells;
};

// Neighbouring rows show that the second character counts only where it forms an emoji: the
// selector widens 0x2764 and the digit but not 'a', and the joiner widens 0x2764 but not the Indic
// consonant.
const CellsRow kCells[] = {
    {"CJK ideograph", 0x4E2D, 0, 2},
    {"Hangul syllable", 0xAC00, 0, 2},
    {"Fullwidth letter", 0xFF21, 0, 2},
    {"Halfwidth katakana", 0xFF76, 0, 1},
    {"Cyrillic letter", 0x0416, 0, 1},
    {"Lone combining mark", 0x0301, 0, 1},
    {"Emoji of emoji presentation", 0x1F600, 0, 2},
    {"Symbol of text presentation", 0x2764, 0, 1},
    {"Symbol with the emoji selector", 0x2764, 0xFE0F, 2},
    {"Keycap", '1', 0xFE0F, 2},
    {"Letter with the emoji selector", 'a', 0xFE0F, 1},
    {"Regional indicator pair", 0x1F1E9, 0x1F1EA, 2},
    {"Symbol with a skin tone", 0x261D, 0x1F3FD, 2},
    {"Symbol joined to an emoji", 0x2764, 0x200D, 2},
    {"Indic consonant with a joiner", 0x0915, 0x200D, 1},
};

// Needs no window or font, since mle::Cells works from the two code points alone; a second of 0
// means that nothing follows.
class CellsOf : public testing::TestWithParam<CellsRow> {};

TEST_P(CellsOf, ByUnicodeWidthAndEmojiForm)
{
    EXPECT_EQ(mle::Cells(GetParam().first, GetParam().second), GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(Characters, CellsOf, testing::ValuesIn(kCells), qvtest::RowName());

} // namespace
