// Right-to-left text in the edit control: rows holding it are painted,
// selected and clicked as QTextLayout lays them out with the control's font.
#include "mle/view/bidirow.h"
#include "mle/view/mleclass.h"
#include "mle/view/mlepaint.h"
#include "mle/view/mleview.h"
#include "pmmle.h"
#include "pmwin.h"
#include "qt/windowinternals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGlyphRun>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kHebrew = "שלום עולם";
const std::string kArabic = "مرحبا بالعالم";
const std::string kMixed = "abc אבג 123 def";

class MleBidi : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
            qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype/dejavu");
        WinInitialize(0);
        RegisterMleClass();
        mle = WinCreateWindow(HWND_DESKTOP, WC_MLE, "", WS_VISIBLE | MLS_HSCROLL, 0, 0, 400, 100, NULLHANDLE,
                              HWND_TOP, 500, nullptr, nullptr);
        ASSERT_NE(mle, NULLHANDLE);
    }
    void TearDown() override { WinDestroyWindow(mle); }

    LONG SendL(ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr)
    {
        return static_cast<LONG>(LONGFROMMR(WinSendMsg(mle, msg, mp1, mp2)));
    }
    MleView& View() { return *qobject_cast<MleView*>(WidgetOf(mle)); }

    // The text as a load gives it: its bytes decide that it is UTF-8.
    void Load(const std::string& bytes)
    {
        SendL(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(static_cast<ULONG>(SendL(MLM_QUERYTEXTLENGTH))));
        std::vector<char> buffer(bytes.begin(), bytes.end());
        buffer.resize(std::max<std::size_t>(buffer.size(), 1));
        SendL(MLM_SETIMPORTEXPORT, buffer.data(), MPFROMLONG(static_cast<ULONG>(buffer.size())));
        IPT ipt = -1;
        SendL(MLM_IMPORT, &ipt, MPFROMLONG(static_cast<ULONG>(bytes.size())));
        SendL(MLM_SETCODEPAGE, MPFROMLONG(0));
    }

    // The first rows as PaintText draws them into an image of its own.
    QImage Paint(IPT cursor = -1, int rows = 1)
    {
        const mle::Metrics& m = View().GetMetrics();
        QImage image(300, rows * m.lineHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setFont(View().font());
        const mle::Layout layout = View().GetEditor().Rows();
        mle::PaintState s;
        s.area = image.rect();
        s.xOffset = View().Place().xOffset;
        s.selStart = View().GetEditor().SelMin();
        s.selEnd = View().GetEditor().SelMax();
        s.cursor = cursor;
        mle::PaintText(painter, layout, m, s);
        return image;
    }

    // The reference: QTextLayout with the control's font, in the direction
    // of the text's first strong character, baseline where the rows have it.
    struct Reference {
        QString text;
        std::unique_ptr<QTextLayout> layout;
        QTextLine Line() const { return layout->lineAt(0); }
        // The UTF-8 offset of a UTF-16 index.
        IPT Bytes(int index) const { return static_cast<IPT>(text.left(index).toUtf8().size()); }
    };
    Reference LayOut(const std::string& utf8, bool rightToLeft = false)
    {
        Reference r{QString::fromStdString(utf8), nullptr};
        r.layout = std::make_unique<QTextLayout>(r.text, View().GetMetrics().font);
        QTextOption option;
        option.setTextDirection(rightToLeft || r.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        r.layout->setTextOption(option);
        r.layout->beginLayout();
        r.layout->createLine().setLineWidth(10000);
        r.layout->endLayout();
        return r;
    }
    QImage ReferenceImage(const Reference& r)
    {
        const mle::Metrics& m = View().GetMetrics();
        QImage image(300, m.lineHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        r.layout->draw(&painter, QPointF(0, m.ascent - r.Line().ascent()));
        return image;
    }

    HWND mle = NULLHANDLE;
};

// The columns that hold some ink.
std::vector<int> InkedColumns(const QImage& image)
{
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                columns.push_back(x);
                break;
            }
    return columns;
}

TEST_F(MleBidi, RightToLeftAndMixedRowsArePaintedAsTheBidirectionalLayoutOrdersThem)
{
    for (const std::string& line : std::vector<std::string>{kHebrew, kArabic, kMixed, "שלום, עולם!", "(אבג) abc"}) {
        Load(line + "\nnext");
        const QImage painted = Paint();
        const QImage reference = ReferenceImage(LayOut(line));
        ASSERT_FALSE(InkedColumns(reference).empty());
        EXPECT_EQ(InkedColumns(painted), InkedColumns(reference)) << line;
        EXPECT_EQ(painted, reference) << line;
    }
}

// A wrapped line is ordered row by row, each in the direction of the
// line's first strong character, also a row with no right-to-left letter.
TEST_F(MleBidi, EachRowOfAWrappedRightToLeftLineIsOrderedByItselfInTheLinesDirection)
{
    std::string line = "שלום";
    for (int i = 0; i < 8; ++i)
        line += " abc def";
    line += " ghi.";
    Load(line + "\n");
    WinSendMsg(mle, MLM_SETWRAP, MPFROMLONG(TRUE), nullptr);
    const mle::Layout layout = View().GetEditor().Rows();
    const std::vector<mle::Row> rows = layout.RowsOfLine(0);
    ASSERT_GE(rows.size(), 2u);
    const int lh = View().GetMetrics().lineHeight;
    const QImage painted = Paint(-1, static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string text = line.substr(static_cast<std::size_t>(rows[i].start),
                                             static_cast<std::size_t>(rows[i].end - rows[i].start));
        const QImage band = painted.copy(0, static_cast<int>(i) * lh, painted.width(), lh);
        EXPECT_EQ(band, ReferenceImage(LayOut(text, true))) << "row " << i << ": " << text;
    }
}

TEST_F(MleBidi, AClickLandsOnTheCharacterUnderThePointer)
{
    Load(kMixed + "\n");
    const Reference r = LayOut(kMixed);
    const QTextLine line = r.Line();
    const mle::Metrics& m = View().GetMetrics();
    // A third of the way into "b", each Hebrew letter, "2" and "e", and
    // two thirds into "א" and "3".
    const std::pair<int, double> clicks[] = {{1, 0.3}, {4, 0.3}, {4, 0.7}, {5, 0.3}, {6, 0.3}, {9, 0.3}, {10, 0.7}, {13, 0.3}};
    for (const auto& [index, into] : clicks) {
        const QRectF box = line.glyphRuns(index, 1).value(0).boundingRect();
        const double x = box.left() + box.width() * into;
        const QPointF point(2 + x, m.lineHeight / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, point, point, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(View().viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, point, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(View().viewport(), &release);
        EXPECT_EQ(SendL(MLM_QUERYSEL, MPFROMLONG(MLFQS_CURSORSEL)), r.Bytes(line.xToCursor(x)))
            << "clicked at x " << x << ", " << into << " into index " << index;
    }
}

// Far into a line too long to lay out whole, the part shown is laid out
// where the editor measures it to be: its Hebrew reads right to left, and
// a click lands on the letter under the pointer.
TEST_F(MleBidi, FarIntoALongLineThePartShownIsLaidOutAndClickedAsItsOwn)
{
    const std::string tail = " abc אבג 123 def";
    const IPT before = 40000;
    Load(std::string(static_cast<std::size_t>(before), 'x') + tail + "\n");
    const mle::Layout layout = View().GetEditor().Rows();
    const double tailX = layout.XOf(mle::Row{0, before + static_cast<IPT>(tail.size())}, before);
    const int shownAt = 100; // where the tail is shown, from the text's left edge
    View().ReturnTo({0, 0, tailX - shownAt});
    const Reference r = LayOut(tail);
    // The inked columns from the tail on, each within a pixel of the reference's.
    auto tailColumns = [&](const QImage& image, int from) {
        std::vector<int> columns;
        for (const int x : InkedColumns(image))
            if (x >= from)
                columns.push_back(x);
        return columns;
    };
    QImage reference(300 + shownAt, View().GetMetrics().lineHeight, QImage::Format_RGB32);
    reference.fill(Qt::white);
    {
        QPainter painter(&reference);
        painter.setPen(Qt::black);
        r.layout->draw(&painter, QPointF(shownAt, View().GetMetrics().ascent - r.Line().ascent()));
    }
    const std::vector<int> expected = tailColumns(reference, shownAt);
    const std::vector<int> shown = tailColumns(Paint(), shownAt);
    auto near = [](const std::vector<int>& columns, int x) {
        return std::any_of(columns.begin(), columns.end(), [x](int c) { return std::abs(c - x) <= 1; });
    };
    ASSERT_FALSE(expected.empty());
    for (const int x : expected)
        EXPECT_TRUE(near(shown, x)) << "column " << x << " not inked";
    for (const int x : shown)
        EXPECT_TRUE(near(expected, x)) << "column " << x << " inked";

    for (const int index : {5, 6, 9}) { // in "ב", "ג" and "2"
        const QRectF box = r.Line().glyphRuns(index, 1).value(0).boundingRect();
        const double x = box.left() + box.width() * 0.3;
        const QPointF point(2 + shownAt + x, View().GetMetrics().lineHeight / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, point, point, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(View().viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, point, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(View().viewport(), &release);
        EXPECT_EQ(SendL(MLM_QUERYSEL, MPFROMLONG(MLFQS_CURSORSEL)), before + r.Bytes(r.Line().xToCursor(x)))
            << "index " << index;
        View().ReturnTo({0, 0, tailX - shownAt}); // a click may scroll to the cursor
    }
}

// The view scrolls to where the cursor is drawn: at the start of a
// right-to-left line that is at its right end, and its end at the left.
TEST_F(MleBidi, TheViewScrollsToTheCursorWhereItIsDrawn)
{
    std::string line;
    for (int i = 0; i < 100; ++i)
        line += "שלום ";
    Load(line + "\n");
    const Reference r = LayOut(line);
    const double width = View().viewport()->width();
    ASSERT_GT(r.Line().naturalTextWidth(), 2 * width);
    auto shown = [&](int index) {
        int at = index;
        const double x = r.Line().cursorToX(&at) - View().Place().xOffset;
        return x >= 0 && x <= width;
    };
    SendL(MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    EXPECT_TRUE(shown(0)) << "scrolled to " << View().Place().xOffset;
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(&View(), &end);
    EXPECT_EQ(SendL(MLM_QUERYSEL, MPFROMLONG(MLFQS_CURSORSEL)), static_cast<LONG>(line.size()));
    EXPECT_TRUE(shown(static_cast<int>(r.text.size()))) << "scrolled to " << View().Place().xOffset;
}

// The pixel columns of the top pixel row that are the highlight colour.
std::vector<int> HighlightedColumns(const QImage& image, QColor highlight)
{
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, 0) == highlight)
            columns.push_back(x);
    return columns;
}

TEST_F(MleBidi, ASelectionHighlightsWhereItsCharactersAreDrawn)
{
    struct Case {
        const char* name;
        std::string line;
        int from; // UTF-16 indexes of the selection
        int to;
    };
    for (const Case& c : std::vector<Case>{{"PartOfAHebrewWord", kHebrew, 1, 3},
                                           {"AcrossBothDirections", kMixed, 2, 6},
                                           {"HebrewAndTheNumberAfterIt", kMixed, 5, 10}}) {
        Load(c.line + "\n");
        const Reference r = LayOut(c.line);
        SendL(MLM_SETSEL, MPFROMLONG(r.Bytes(c.from)), MPFROMLONG(r.Bytes(c.to)));
        std::vector<int> expected;
        for (const QGlyphRun& run : r.Line().glyphRuns(c.from, c.to - c.from)) {
            const QRectF box = run.boundingRect();
            for (int x = static_cast<int>(std::ceil(box.left())); x < static_cast<int>(box.right()); ++x)
                expected.push_back(x);
        }
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        std::vector<int> shown = HighlightedColumns(Paint(), mle::PaintState().highlight);
        // Columns the highlight only partly covers blend with the background.
        EXPECT_TRUE(std::includes(shown.begin(), shown.end(), expected.begin(), expected.end())) << c.name;
        EXPECT_LE(shown.size(), expected.size() + 2) << c.name;
    }
}

TEST_F(MleBidi, TheCursorIsDrawnWhereTheLayoutPutsIt)
{
    Load(kMixed + "\n");
    const Reference r = LayOut(kMixed);
    for (const int index : {0, 5, 6, 9, 15}) {
        int at = index;
        const int x = static_cast<int>(r.Line().cursorToX(&at));
        const QImage image = Paint(r.Bytes(index));
        // The cursor is a bar two pixels wide over the whole row.
        std::vector<int> bars;
        for (int col = 0; col < image.width(); ++col) {
            int dark = 0;
            for (int y = 0; y < image.height(); ++y)
                dark += qGray(image.pixel(col, y)) < 64;
            if (dark == image.height())
                bars.push_back(col);
        }
        ASSERT_FALSE(bars.empty()) << index;
        EXPECT_NEAR(bars.front(), x, 1) << index;
    }
}

TEST(BidiText, RightToLeftIsFoundByTheCodePointsBlockOrMark)
{
    struct Case {
        const char* text;
        bool rightToLeft;
    } const cases[] = {
        {"plain ASCII", false},
        {"Ǆ Ψ Ж ֏", false},              // Latin, Greek, Cyrillic, Armenian up to U+058F
        {"x\xD6\x90", true},               // U+0590, first of Hebrew
        {"\xE0\xA3\xBF", true},            // U+08FF
        {"\xE0\xA4\x80", false},           // U+0900, Devanagari
        {"\xE2\x80\x8F", true},            // RLM
        {"\xE2\x80\x8E \xE2\x80\xAD", false}, // LRM, LRO
        {"\xE2\x81\xA7", true},            // RLI
        {"\xEF\xAC\x9C", false},           // U+FB1C
        {"\xEF\xAC\x9D", true},            // U+FB1D
        {"\xEF\xBB\xBC", true},            // U+FEFC, an Arabic ligature
        {"\xEF\xBB\xBF" "abc", false},     // a byte order mark
        {"\xF0\x90\xA0\x80", true},        // U+10800
        {"\xF0\x9F\x98\x80", false},       // an emoji
        {"\xD7 \xD7", false},              // lead bytes of Hebrew, cut short
        {"日本語", false},
        {"привет, мир, ещё раз", false}, // skipped eight bytes at a time
        {"привет, мир, ещё раз שלום", true},
    };
    for (const Case& c : cases) {
        mle::TextDoc doc;
        doc.Insert(0, c.text, static_cast<IPT>(std::strlen(c.text)));
        EXPECT_EQ(mle::HoldsRightToLeft(doc, 0, doc.Length()), c.rightToLeft) << c.text;
    }
    // A Hebrew letter at every place within a run of eight bytes, after ASCII and after Cyrillic.
    for (const std::string& before : {std::string("x"), std::string("ж")}) {
        for (int n = 0; n < 12; ++n) {
            std::string text;
            for (int i = 0; i < n; ++i)
                text += before;
            text += "א";
            mle::TextDoc doc;
            doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
            EXPECT_TRUE(mle::HoldsRightToLeft(doc, 0, doc.Length())) << text;
            EXPECT_FALSE(mle::HoldsRightToLeft(doc, 0, doc.Length() - 2)) << text;
        }
    }
}

} // namespace
