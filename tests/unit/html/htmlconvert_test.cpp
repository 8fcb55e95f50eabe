// Tests of the HTML import: path test, tag and entity passes, entity table, reading a file.
#include "documents/htmlconvert.h"
#include "tempdir.h"
#include "textutil/strutil.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvtest::PrintTo;

// Converts text with a guard behind it, so a write past length shows.
std::string Convert(const std::string& text)
{
    // No zero stands behind the text: the byte at text.size() is the G of the guard. The converter
    // has to go by the length it is given and cannot rely on a terminator.
    const std::string guard = "GUARD";
    std::vector<char> buffer(text.begin(), text.end());
    buffer.insert(buffer.end(), guard.begin(), guard.end());
    const std::size_t n = HtmlToTextInPlace(buffer.data(), text.size());
    EXPECT_LE(n, text.size());
    EXPECT_EQ(std::string(buffer.end() - guard.size(), buffer.end()), guard) << "wrote past length";
    // A result as long as the input leaves no room for a terminator, so the zero is expected only
    // when at least one byte was dropped.
    if (n < text.size()) {
        EXPECT_EQ(buffer[n], '\0') << "no terminator behind the result";
    }
    return std::string(buffer.data(), n);
}

// The texts are std::string and not const char* so that rows with a zero byte keep what follows
// it.
struct ConvertCase {
    const char* name;
    std::string html;
    std::string text;
};

class ConvertTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTest, Converts)
{
    EXPECT_EQ(Convert(GetParam().html), GetParam().text);
}

using namespace std::string_literals;

// A tag runs from '<' to the next '>', whatever lies between: in "a<<b>c" the second '<' is
// already inside the tag, which leaves "ac". Without a '>' the rest of the text goes, so "x < y"
// becomes "x " with its blank.
INSTANTIATE_TEST_SUITE_P(
    Tags, ConvertTest,
    testing::Values(
        ConvertCase{"TagsRemoved", "a<b>c</b>d", "acd"},
        ConvertCase{"UnclosedLtTakesRest", "x < y", "x "},
        ConvertCase{"UnclosedLtAtEnd", "abc<", "abc"},
        ConvertCase{"GtOutsideTagIsText", "a > b", "a > b"},
        ConvertCase{"LineEndInsideTagGoes", "<p\r\nclass=x>Text", "Text"},
        ConvertCase{"LineEndsOutsideTagsStay", "<p>a</p>\r\n<p>b</p>\n", "a\r\nb\n"},
        ConvertCase{"NoBlankForBreaks", "one<br>two<p>three", "onetwothree"},
        ConvertCase{"LtInsideTagIsSkipped", "a<<b>c", "ac"},
        ConvertCase{"EmptyTag", "a<>b", "ab"},
        ConvertCase{"OnlyTags", "<html><body></body></html>", ""},
        ConvertCase{"Empty", "", ""},
        ConvertCase{"PlainKeepsEveryByte", "a\tb\r\n\x01\x84\xff", "a\tb\r\n\x01\x84\xff"}),
    qvtest::RowName{});

// A UTF-8 page gets the table's characters as UTF-8; any other page the
// code page 850 bytes.
INSTANTIATE_TEST_SUITE_P(
    Utf8Pages, ConvertTest,
    testing::Values(
        ConvertCase{"ValidUtf8PageGetsUtf8", "<h1>Einf\xC3\xBChrung</h1>&auml;&#95;&szlig;",
                    "Einf\xC3\xBChrung\xC3\xA4\xE2\x94\x80\xC3\x9F"},
        ConvertCase{"DeclaredUtf8PageGetsUtf8", "<META http-equiv=x content=\"text/html; charset=UTF-8\">K&auml;se",
                    "K\xC3\xA4se"},
        ConvertCase{"Utf8WithoutDashCounts", "<meta charset='utf8'>&Ouml;", "\xC3\x96"},
        ConvertCase{"Latin1PageKeepsCodePage850Bytes", "caf\xE9 &auml;", "caf\xE9 \x84"},
        ConvertCase{"AsciiPageKeepsCodePage850Bytes", "<p>K&auml;se</p>", "K\x84se"},
        ConvertCase{"DeclarationBeyond1024BytesDoesNotCount",
                    std::string(1024, ' ') + "<meta charset=utf-8>&auml;", std::string(1024, ' ') + "\x84"},
        ConvertCase{"CharsetOutsideMetaDoesNotCount", "<p>charset=utf-8</p>&auml;", "charset=utf-8\x84"}),
    qvtest::RowName{});

// A name is at most five bytes behind '&' and one optional '#', cut at a ';'. So "&szligx;" still
// finds szlig, while "&#036;" looks for "036", which is not the row "36". The entity itself ends
// at the first ';' that is not right behind the '&': "&;x;y" skips up to the second one and leaves
// "y". Without such a ';' the rest of the text is dropped, but a known name still gives its byte,
// so "&lt" becomes "<" and "Tom & Jerry" becomes "Tom ".
INSTANTIATE_TEST_SUITE_P(
    Entities, ConvertTest,
    testing::Values(
        ConvertCase{"TagPassRunsFirst", "&lt;b&gt;", "<b>"},
        ConvertCase{"OutputNotRescanned", "&amp;lt;", "&lt;"},
        ConvertCase{"EntityAcrossTag", "&l<i>t;", "<"},
        ConvertCase{"AumlLower", "&auml;", "\x84"},
        ConvertCase{"AumlUpper", "&Auml;", "\x8E"},
        ConvertCase{"Szlig", "&szlig;", "\xE1"},
        ConvertCase{"CaseMatters", "&AUML;", ""},
        ConvertCase{"Numeric60", "&#60;", "<"},
        ConvertCase{"Numeric62", "&#62;", ">"},
        ConvertCase{"Numeric215", "&#215;", "x"},
        ConvertCase{"Numeric95IsLine", "&#95;", "\xC4"},
        ConvertCase{"Numeric160Dropped", "&#160;", ""},
        ConvertCase{"NumericWithoutHash", "&36;", "$"},
        ConvertCase{"LeadingZeroDropped", "&#036;", ""},
        ConvertCase{"DoubleHashDropped", "&##36;", ""},
        ConvertCase{"UnknownNameDropped", "a&nbsp;b", "ab"},
        ConvertCase{"UnknownShortName", "AT&T; yes", "AT yes"},
        ConvertCase{"SemicolonRightBehindAmp", "&;x;y", "y"},
        ConvertCase{"HashThenSemicolon", "a&#;b", "ab"},
        ConvertCase{"NoSemicolonTakesRest", "Tom & Jerry", "Tom "},
        ConvertCase{"FiveCharsOfName", "&szligx;", "\xE1"},
        ConvertCase{"NameCutAtSemicolon", "&lt;x", "<x"},
        ConvertCase{"LtAtEnd", "&lt", "<"},
        ConvertCase{"NumericAtEnd", "a&#62", "a>"},
        ConvertCase{"AmpAtEnd", "ab&", "ab"},
        ConvertCase{"HashAtEnd", "ab&#", "ab"},
        ConvertCase{"AmpInsideName", "&a&lt;b", "b"},
        ConvertCase{"AdjacentEntities", "&lt;&gt;&amp;&quot;", "<>&\""},
        ConvertCase{"AmpSemicolonOnly", "a&;", "a"}),
    qvtest::RowName{});

// The first zero byte ends the text for both passes. In "a<b\0>c" the '>' lies behind it, so the
// tag stays open and only "a" is left. In "x&lt\0;y" the name is complete before the zero and
// gives "x<".
INSTANTIATE_TEST_SUITE_P(
    ZeroByte, ConvertTest,
    testing::Values(
        ConvertCase{"CutsText", "ab\0cd"s, "ab"},
        ConvertCase{"AtStart", "\0abc"s, ""},
        ConvertCase{"EndsOpenTag", "a<b\0>c"s, "a"},
        ConvertCase{"EndsEntity", "x&lt\0;y"s, "x<"}),
    qvtest::RowName{});

// The entity table, written out row by row.
struct Row {
    std::string name;
    // Unsigned, so that 0x84 compares as 132 with the result of HtmlEntityByte, where -1 means no
    // row.
    unsigned char byte;
};

std::vector<Row> EntityTable()
{
    std::vector<Row> rows = {
        {"auml", 0x84}, {"Auml", 0x8E}, {"ouml", 0x94}, {"Ouml", 0x99},
        {"uuml", 0x81}, {"Uuml", 0x9A}, {"szlig", 0xE1}, {"lt", 0x3C},
        {"gt", 0x3E}, {"amp", 0x26}, {"quot", 0x22},
        {"95", 0xC4}, {"166", 0x7C}, {"167", 0xF5}, {"172", 0xAA},
        {"173", 0x2D}, {"177", 0xF1}, {"183", 0xFA}, {"196", 0x8E},
        {"214", 0x99}, {"215", 0x78}, {"220", 0x9A}, {"223", 0xE1},
        {"228", 0x84}, {"246", 0x94}, {"247", 0x2F}, {"252", 0x81},
    };
    // These codes give the byte of the same value, so "36" gives '$'. Digits and letters are left
    // out: "&#65;" has no row and is dropped.
    for (int code : {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                     58, 59, 60, 61, 62, 63, 64, 91, 92, 93, 123, 124, 125})
        rows.push_back({std::to_string(code), static_cast<unsigned char>(code)});
    return rows;
}

TEST(EntityTable, EveryRowGivesItsByte)
{
    const std::vector<Row> rows = EntityTable();
    // 27 rows written as pairs and 29 codes that give themselves. The count keeps a row lost from
    // the list from quietly going untested.
    ASSERT_EQ(rows.size(), 56u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string byte(1, static_cast<char>(row.byte));
        EXPECT_EQ(HtmlEntityByte(row.name.data(), row.name.size()), row.byte);
        // The brackets show that the entity takes nothing from its neighbours. The input is plain
        // ASCII, so the result is the table's byte and not UTF-8.
        EXPECT_EQ(Convert("[&" + row.name + ";]"), "[" + byte + "]");
        // Only the numeric rows are also tried with '#', the form in which pages write them.
        if (row.name[0] >= '0' && row.name[0] <= '9') {
            EXPECT_EQ(Convert("[&#" + row.name + ";]"), "[" + byte + "]");
        }
    }
}

TEST(EntityTable, NoOtherCodeHasARow)
{
    // Starts with -1, the result for no row, so that each code from 0 to 999 has an expected value
    // and a row too many fails as well as one missing.
    std::vector<int> expected(1000, -1);
    for (const Row& row : EntityTable())
        if (row.name[0] >= '0' && row.name[0] <= '9')
            expected[std::stoi(row.name)] = row.byte;
    for (int code = 0; code < 1000; ++code) {
        const std::string name = std::to_string(code);
        EXPECT_EQ(HtmlEntityByte(name.data(), name.size()), expected[code]) << code;
    }
    // Longer numbers, still within the five bytes of a name.
    EXPECT_EQ(Convert("&#1000;&#60000;&#99999;"), "");
}

TEST(EntityTable, NearNamesHaveNoRow)
{
    // Names that a looser search would accept: "am" and "ampp" by comparing only a prefix, "AMP"
    // by ignoring case, and "+36" or "6O", with a letter O, by reading the name as a number.
    for (const char* name : {"", "a", "l", "LT", "Lt", "lT", "am", "ampp", "AMP", "Quot",
                             "aum", "auml ", "AUML", "SZLIG", "szli", "ß", "nbsp", "copy",
                             "x3C", "6O", "3 6", "-36", "+36"})
        EXPECT_EQ(HtmlEntityByte(name, std::strlen(name)), -1) << '"' << name << '"';
}

// A literal transcription of the rules on a zero-terminated buffer: one byte
// at a time, StrLeft for the name, strchr for the end, a linear table search.
std::string ReferenceConvert(std::string html)
{
    // Static, so the table is built once and not for each of the many random texts.
    static const std::vector<Row> rows = EntityTable();
    html.push_back('\0');
    char* t = html.data();
    std::size_t r = 0, w = 0;
    // Tag pass. It works in place because w never gets ahead of r: each round copies one byte or
    // moves r past a whole tag.
    while (t[r] != '\0') {
        if (t[r] != '<') {
            t[w++] = t[r++];
            continue;
        }
        const char* gt = std::strchr(t + r, '>');
        if (!gt)
            break;
        r = static_cast<std::size_t>(gt - t) + 1;
    }
    // Ends the text for the entity pass, which would otherwise run on into bytes left over from
    // before the tags were removed.
    t[w] = '\0';
    r = w = 0;
    while (t[r] != '\0') {
        if (t[r] != '&') {
            t[w++] = t[r++];
            continue;
        }
        // One '#' is skipped and no more, so "&##36;" looks for "#36" and finds nothing.
        const char* start = t + r + 1;
        if (*start == '#')
            ++start;
        // Five bytes of name and the terminator.
        char name[6];
        StrLeft(name, start, 5);
        if (char* semi = std::strchr(name, ';'))
            *semi = '\0';
        // The search starts two bytes behind the '&', so a ';' right after it does not end the
        // entity. If the '&' is the last byte, that position would lie past the terminator, hence
        // the test first.
        const char* end = t[r + 1] == '\0' ? nullptr : std::strchr(t + r + 2, ';');
        // The byte is written before the missing end is looked at, so that "a&#62" at the end of
        // the text still gives "a>". Names are unique in the table, so at most one row matches.
        for (const Row& row : rows)
            if (row.name == name)
                t[w++] = static_cast<char>(row.byte);
        if (!end)
            break;
        r = static_cast<std::size_t>(end - t) + 1;
    }
    return std::string(t, w);
}

// Short texts dense with mark-up, and longer ones of every density, so that
// runs, tags and entities fall on and across the 64-byte blocks the passes
// work in, near the end of the text and far from it.
TEST(Convert, AgreesWithByteByByteRulesOnRandomText)
{
    // Repeated characters are drawn more often: '&' is 3 of the 15 bytes, a line feed only 1. The
    // terminator of the literal is left out by the "sizeof - 1" below.
    static const char special[] = "<<>>&&&;;;##\r\n\x84";
    // The letters of the entity names, without 'e', so "meta" can never be spelled, and 0x84 alone
    // is not valid UTF-8. Thus no random page counts as UTF-8, which the reference does not
    // handle.
    static const char name[] = "altgmpquoszligAuml6O3952";
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int i = 0; i < 40000; ++i) {
        // Every fourth text has up to 699 bytes with 1 to 40 percent special bytes; the others
        // have up to 31 bytes, about half of them special.
        const bool longText = i % 4 == 0;
        const unsigned density = longText ? 1 + random() % 40 : 50; // percent of special bytes
        std::string html(random() % (longText ? 700 : 32), ' ');
        for (char& c : html)
            c = random() % 100 < density ? special[random() % (sizeof special - 1)]
                                         : name[random() % (sizeof name - 1)];
        // About one text in eight gets a zero byte at a random place, which ends it early for both
        // converters.
        if (random() % 8 == 0 && !html.empty())
            html[random() % html.size()] = '\0';
        ASSERT_EQ(Convert(html), ReferenceConvert(html)) << "input: " << testing::PrintToString(html);
    }
}

struct PathCase {
    const char* name;
    const char* path;
    bool html;
};

class IsHtmlPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(IsHtmlPathTest, FindsDotHtm)
{
    EXPECT_EQ(IsHtmlPath(GetParam().path), GetParam().html) << GetParam().path;
}

// ".htm" counts anywhere in the path, even in a directory name, and only ASCII letters are matched
// without regard to case. The byte 0xC8 is 'H' (0x48) with the high bit set, so a comparison that
// dropped that bit would wrongly match.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsHtmlPathTest,
    testing::Values(
        PathCase{"LowerExtension", "C:/DOCS/PAGE.htm", true},
        PathCase{"UpperHtml", "page.HTML", true},
        PathCase{"MixedHtml", "page.Html", true},
        PathCase{"InADirectoryName", "/srv/WEB.HTM/README.TXT", true},
        PathCase{"FollowedByMore", "/srv/old.htm.bak", true},
        PathCase{"OnlyTheExtension", ".htm", true},
        PathCase{"PlainText", "C:/DOCS/README.TXT", false},
        PathCase{"NoDotBeforeHtm", "C:/DOCS/HTM.TXT", false},
        PathCase{"UnderscoreNotDot", "page_htm", false},
        PathCase{"TooShort", "page.ht", false},
        PathCase{"BlankInside", "page.h tm", false},
        PathCase{"Empty", "", false},
        PathCase{"HighByteIsNotFolded", "page.\xC8TM", false}),
    qvtest::RowName{});

TEST(IsHtmlPath, AnyLengthAndNull)
{
    // First no match in 5000 bytes, then one at the very end, which shows that the whole path is
    // searched and not cut to some fixed size.
    std::string longPath(5000, 'd');
    EXPECT_FALSE(IsHtmlPath(longPath.c_str()));
    longPath += "/x.hTm";
    EXPECT_TRUE(IsHtmlPath(longPath.c_str()));
    EXPECT_FALSE(IsHtmlPath(nullptr));
}

class ReadHtmlFile : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        WriteBytes(scratch_ / name, bytes);
        return scratch_ / name;
    }
    TempDir scratch_;
    // Initialised from scratch_, which therefore has to be declared first.
    const std::string dir_ = scratch_.path();
};

TEST_F(ReadHtmlFile, ReadsEveryByteAndConverts)
{
    const std::string path = Write("page.txt", "<p>\r\nGr&uuml;&szlig;e\r\n\x84\xff\r</p>\n");
    std::string text, error;
    ASSERT_TRUE(ReadHtmlFileConverted(path.c_str(), text, error)) << error;
    // The literal is split because a hex escape takes all hex digits that follow, and the 'e'
    // would become part of it. Removing "</p>" brings the lone carriage return and the line feed
    // together.
    EXPECT_EQ(text, "\r\nGr\x81\xE1" "e\r\n\x84\xff\r\n");
    EXPECT_EQ(error, "");
}

TEST_F(ReadHtmlFile, ZeroByteEndsTextAndEmptyFileGivesEmptyText)
{
    std::string text, error;
    ASSERT_TRUE(ReadHtmlFileConverted(Write("z.htm", "a&lt;\0b<c>"s).c_str(), text, error));
    EXPECT_EQ(text, "a<");
    // Old contents must be replaced even when the file has no bytes to put there.
    text = "old";
    ASSERT_TRUE(ReadHtmlFileConverted(Write("empty.htm", "").c_str(), text, error));
    EXPECT_EQ(text, "");
}

TEST_F(ReadHtmlFile, RefusesWhatIsNotARegularFile)
{
    const std::string fifo = dir_ + "/fifo.htm";
    // Nobody writes to this FIFO, so a plain open for reading would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    for (const Case& c : {Case{dir_ + "/missing.htm", "No such file or directory"},
                          Case{dir_, "Is a directory"},
                          Case{fifo, "Not a regular file"},
                          Case{"/dev/null", "Not a regular file"}}) {
        // Starts filled, so that the check below proves a failed call empties the text.
        std::string text = "old", error;
        EXPECT_FALSE(ReadHtmlFileConverted(c.path.c_str(), text, error)) << c.path;
        EXPECT_EQ(error, c.reason) << c.path;
        EXPECT_EQ(text, "") << c.path;
    }
}

TEST_F(ReadHtmlFile, UnreadableFileGivesReason)
{
    // Permission bits do not stop root, so the file would be read and the test would fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const std::string path = Write("secret.htm", "x");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    std::string text, error;
    EXPECT_FALSE(ReadHtmlFileConverted(path.c_str(), text, error));
    EXPECT_EQ(error, "Permission denied");
}

TEST(ReadHtmlFileFixture, PageMatchesExpectedText)
{
    const std::string dir = QV_HTML_FIXTURES;
    std::ifstream expectedFile(dir + "/page.txt", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(expectedFile)), std::istreambuf_iterator<char>());
    // A stream that could not be opened also gives an empty string, so a missing fixture is
    // noticed here.
    ASSERT_FALSE(expected.empty());
    std::string text, error;
    ASSERT_TRUE(ReadHtmlFileConverted((dir + "/page.html").c_str(), text, error)) << error;
    EXPECT_EQ(text, expected);
}

} // namespace
