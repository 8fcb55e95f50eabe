// The single-byte pages read from iconv, their names, and the detector
// that names the page of a text that is not UTF-8.
#include "charsetdetect.h"
#include "codepages.h"
#include "cp850.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Ties two sources together: the table read from iconv must agree with cp850's own for every byte
// but 0, control bytes included, or the same byte would read differently in the two places.
TEST(CodePages, IconvsCodePage850IsTheTableTheEntryFieldsUse)
{
    const codepage::Table& t = codepage::TableOf(850);
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(t.ToUnicode(static_cast<unsigned char>(b)), cp850::ToUnicode(static_cast<unsigned char>(b))) << b;
}

TEST(CodePages, EveryPageHasItsLettersAndMarksWhatWouldShowAsNothing)
{
    struct Row {
        unsigned page;
        unsigned char byte;
        char16_t c;
    };
    // The same letter can sit at another byte in each page, which shows up a mixed-up table: ą is
    // B9 in 1250 and B1 in 28592. The А and а of the Cyrillic pages are U+0410 and U+0430, not the
    // Latin letters they look like.
    for (const Row& r : {Row{1252, 0x80, u'€'}, Row{28591, 0xE9, u'é'}, Row{28605, 0xA4, u'€'}, Row{1250, 0xB9, u'ą'},
                         Row{28592, 0xB1, u'ą'}, Row{1251, 0xC0, u'А'}, Row{20866, 0xC1, u'а'}, Row{21866, 0xA4, u'є'},
                         Row{866, 0x80, u'А'}, Row{28595, 0xB0, u'А'}, Row{28597, 0xE1, u'α'}, Row{1253, 0xA2, u'Ά'},
                         Row{1254, 0xF0, u'ğ'}, Row{437, 0xE1, u'ß'}})
        EXPECT_EQ(codepage::TableOf(r.page).ToUnicode(r.byte), r.c) << r.page;
    const codepage::Table& w = codepage::TableOf(1252);
    EXPECT_EQ(w.ToUnicode(0x81), codepage::kUndefined);
    // Three reasons for a marker: the zero byte, a byte the page leaves undefined, and the
    // no-break space.
    for (unsigned char b : {0x00, 0x81, 0xA0})
        EXPECT_TRUE(w.ShownAsMarker(b)) << int(b);
    EXPECT_TRUE(codepage::TableOf(28591).ShownAsMarker(0x85)) << "a control of the upper half";
    EXPECT_TRUE(codepage::TableOf(850).ShownAsMarker(0xFF)) << "the no-break space";
    EXPECT_FALSE(w.ShownAsMarker('a'));
    EXPECT_FALSE(w.ShownAsMarker(0x01)) << "a control byte shows its PC glyph";
}

TEST(CodePages, TypingFindsTheBytesAndTellsWhatIsLacking)
{
    bool lacking = false;
    EXPECT_EQ(codepage::TableOf(1252).FromUnicode(U'€', lacking), '\x80');
    EXPECT_EQ(codepage::TableOf(1251).FromUnicode(U'ж', lacking), '\xE6');
    EXPECT_FALSE(lacking);
    EXPECT_EQ(codepage::TableOf(28591).FromUnicode(U'€', lacking), '?');
    EXPECT_TRUE(lacking);
    // Cleared by hand so that the check below cannot pass on the flag the euro left set.
    lacking = false;
    EXPECT_EQ(codepage::TableOf(850).FromUnicode(U'☺', lacking), '?') << "only the glyph of a control byte";
    EXPECT_TRUE(lacking);
}

TEST(CodePages, NamesAsIconvSpellsThemCaseAside)
{
    for (const char* name : {"koi8-r", "KOI8R", "windows-1252", "cp1252", "latin1", "ISO8859-15", "ibm850", "850",
                             "utf8", "UTF-8", "CP866", "iso-8859-7"})
        EXPECT_NE(codepage::ByName(name), nullptr) << name;
    EXPECT_EQ(codepage::ByName("koi8-r")->number, 20866u);
    EXPECT_EQ(codepage::ByName("LATIN1")->number, 28591u);
    // An unknown name gives null, which a caller has to check before reading number.
    EXPECT_EQ(codepage::ByName("klingon"), nullptr);
    EXPECT_EQ(codepage::ByName(""), nullptr);
}

struct DetectRow {
    const char* name;
    std::string bytes;
    unsigned page;
};

// gtest finds this by the row's type and prints the name where it would otherwise dump the raw
// bytes.
void PrintTo(const DetectRow& r, std::ostream* os) { *os << r.name; }

class Detects : public testing::TestWithParam<DetectRow> {};

TEST_P(Detects, ThePageOfTheText)
{
    EXPECT_EQ(codepage::DetectSingleByte(GetParam().bytes), GetParam().page);
}

// The German text of the second row has no byte from 80 to 9F, so Latin-1 and Windows-1252 read it
// alike and 28591 is expected. The quotes 93 and 94 of the next rows are control codes in Latin-1,
// which speaks for 1252. In the French row BD is œ in ISO 8859-15 but ½ in the other two.
INSTANTIATE_TEST_SUITE_P(
    Texts, Detects,
    testing::Values(
        DetectRow{"GermanInCodePage850", "Die Gr\x94\xE1" "e der \x8E" "pfel \x81" "berraschte den H\x84ndler in Z\x81rich.", 850},
        DetectRow{"GermanInWindows1252", "Die Gr\xF6\xDF" "e der \xC4pfel \xFC" "berraschte den H\xE4ndler.", 28591},
        DetectRow{"SmartQuotesAreWindows1252", "He said \x93hello\x94 \x96 it costs 5 \x80\n", 1252},
        DetectRow{"ApostropheInsideAWord", "don\x92t say \x93no\x94 to caf\xE9s", 1252},
        DetectRow{"FrenchOeInIso885915", "le c\xBDur de l'\xBDuvre, s\xBDur et \xE9t\xE9", 28605},
        DetectRow{"RussianInKoi8R",
                  "\xf3\xdf\xc5\xdb\xd8 \xd6\xc5 \xc5\xdd\xa3 \xdc\xd4\xc9\xc8 \xcd\xd1\xc7\xcb\xc9\xc8 "
                  "\xc6\xd2\xc1\xce\xc3\xd5\xda\xd3\xcb\xc9\xc8 \xc2\xd5\xcc\xcf\xcb", 20866},
        DetectRow{"OneByteAloneIsWindows1252", "caf\xE9", 1252},
        DetectRow{"BoxDrawingIsCodePage850", "\xC9\xCD\xCD\xCD\xBB\n\xBA ok\xBA\n\xC8\xCD\xCD\xCD\xBC\n", 850}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
