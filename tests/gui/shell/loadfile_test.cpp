// Loading plain files: chunked imports, byte-exact text, files that cannot
// be loaded, and loads that leave only part of a file.
#include "program.h"

#include "documents/documents.h"
#include "common/globals.h"

#include "testhooks/faults.h"
#include "pmmle.h"
#include "testhooks/pmscript.h"
#include "qt/windowinternals.h"
#include "rows.h"

#include <QApplication>
#include <QKeyEvent>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

using qvtest::PrintTo;

// Records the size of every import the edit control receives.
std::vector<ULONG> imports;

// Passes each message on unchanged, so the edit control behaves as before and only the record in
// imports is added.
MRESULT CountingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The byte count is in mp2. It is noted before the message goes on, so a chunk that the
    // control then refuses or cuts short is recorded with its full size.
    if (msg == MLM_IMPORT)
        imports.push_back(LONGFROMMP(mp2));
    // The previous procedure is read from the window's own words, at the same offset where
    // CountImports puts it. The two offsets must stay equal, since the value is called without a
    // check.
    auto previous = reinterpret_cast<PFNWP>(WinQueryWindowPtr(hwnd, QWL_USER + 4));
    return previous(hwnd, msg, mp1, mp2);
}

class LoadFileTest : public ProgramTest {
protected:
    // Faults are cleared before the base class tears the program down, so one that a test injected
    // and did not use up cannot hit the reads of the teardown or of a later test.
    void TearDown() override
    {
        DosClearFaults();
        ProgramTest::TearDown();
    }
    // Call it after Start, when hwndMLE exists, and before the load to be measured. Whatever Start
    // itself imports, such as a file given as argument, then stays out of the list.
    void CountImports()
    {
        WinSetWindowPtr(hwndMLE, QWL_USER + 4, reinterpret_cast<PVOID>(WinSubclassWindow(hwndMLE, CountingProc)));
    }
};

// A file size and the import sizes expected for it, in order. They add up to the file size.
struct ChunkCase {
    size_t size;
    std::vector<ULONG> imports;
};

class LoadFileChunks : public LoadFileTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(LoadFileChunks, ImportsOneChunkPerReadEndingWithAShortOne)
{
    const ChunkCase& c = GetParam();
    Start();
    const std::string bytes = RandomBytes(c.size, 7);
    WriteFile(Path("file.bin"), bytes);
    CountImports();
    LoadFile(Path("file.bin").c_str());
    EXPECT_EQ(imports, c.imports);
    // The random bytes can include zeros and lone CR or LF, so equality here means that nothing
    // was cut at a zero and no line end was changed.
    EXPECT_EQ(Text(), bytes);
    // Random bytes are not UTF-8: the status line goes on to say how they are shown.
    const std::string report = " File: " + Path("file.bin").string() + "   Bytes read:" + std::to_string(c.size);
    EXPECT_EQ(Status().substr(0, report.size()), report);
}

// A chunk is at most 32768 bytes and the first shorter one ends the load. So 32767 bytes take one
// import, while 32768 fill a chunk exactly and need a second, empty one to show the end. 70000
// gives 32768 + 32768 and the remaining 4464. An empty file still brings one import of 0 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, LoadFileChunks,
                         ::testing::Values(ChunkCase{0, {0}}, ChunkCase{32767, {32767}}, ChunkCase{32768, {32768, 0}},
                                           ChunkCase{70000, {32768, 32768, 4464}}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

TEST_F(LoadFileTest, ReplacesTheTextByteForByteAndClearsModified)
{
    Start();
    SetText("old text");
    // Without this the check for 0 after the load would prove nothing, as the flag could have been
    // 0 all along.
    ASSERT_EQ(fModified, 1u);
    // 200000 bytes are six full chunks (196608) and a short one of 3392, so the comparison also
    // covers the seams between chunks.
    const std::string bytes = RandomBytes(200000, 3);
    WriteFile(Path("random.bin"), bytes);
    LoadFile(Path("random.bin").c_str());
    EXPECT_EQ(Text(), bytes);
    EXPECT_EQ(Title(), Path("random.bin").string());
    EXPECT_EQ(fModified, 0u);
}

TEST_F(LoadFileTest, KeepsThePathAsPassedForTheTitle)
{
    std::filesystem::create_directories(Path("Notes"));
    WriteFile(Path("Notes/List.txt"), "a");
    Start();
    // The name is relative and in mixed case. The title must show it exactly so, neither made
    // absolute nor changed in case.
    LoadFile("Notes/List.txt");
    EXPECT_EQ(Title(), "Notes/List.txt");
}

// Each leaves text and title alone, clears fModified and says why.
TEST_F(LoadFileTest, UnloadablePathsChangeNothingButSayWhy)
{
    std::filesystem::create_directories(Path("folder"));
    // Opening a FIFO for reading normally blocks until a writer comes. No writer exists here, so a
    // load that opened it plainly would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    Start();
    SetText("kept");
    for (const std::string name : {"missing.txt", "folder", "fifo"}) {
        // Set again on each turn because the load before it cleared the flag; the 0 below then
        // belongs to this path.
        fModified = 1;
        LoadFile(Path(name).c_str());
        EXPECT_EQ(Text(), "kept") << name;
        EXPECT_EQ(Title(), "Untitled") << name;
        EXPECT_EQ(fModified, 0u) << name;
        // rfind with position 0 matches at the start alone, so this is a "starts with" test. The
        // reason after the colon differs between the three paths and is left open.
        EXPECT_EQ(Status().rfind(" Cannot open " + Path(name).string() + ": ", 0), 0u) << Status();
    }
}

// One path below the test directory, and whether loading it is expected to strip the markup.
struct HtmlPathCase {
    const char* name;
    const char* path;
    bool converted;
};

class LoadFileHtml : public LoadFileTest, public ::testing::WithParamInterface<HtmlPathCase> {};

// ".HTM" anywhere in the upper-cased path converts; the status line stays.
TEST_P(LoadFileHtml, ConvertsPathsThatNameHtml)
{
    const HtmlPathCase& c = GetParam();
    // For a path without a folder, such as "page.Html", the parent is the test directory itself,
    // and creating a directory that exists is no error.
    std::filesystem::create_directories(Path(c.path).parent_path());
    // Holds a tag pair, an entity and a CR LF. Converted, the tags go, &auml; becomes the single
    // byte 0x84 and the line end stays; unconverted, the text must equal the page as written.
    const std::string page = "a<b>c</b>d&auml;\r\n";
    WriteFile(Path(c.path), page);
    Start();
    // A known text in the status line makes it visible whether the load wrote there.
    WinSetWindowText(hwndStatus, "before");
    SetText("old");
    LoadFile(Path(c.path).c_str());
    EXPECT_EQ(Text(), c.converted ? std::string("acd\x84\r\n") : page);
    EXPECT_EQ(Title(), Path(c.path).string());
    EXPECT_EQ(fModified, 0u);
    // The plain load writes its own report to the status line, so "before" can be expected for
    // converted pages alone.
    if (c.converted) {
        EXPECT_EQ(Status(), "before");
    }
}

// "web.HTM/readme.txt" converts because a folder name counts too; "docs/htm.txt" does not, as no
// dot stands before its "htm".
INSTANTIATE_TEST_SUITE_P(Paths, LoadFileHtml,
                         ::testing::Values(HtmlPathCase{"LowerHtm", "docs/page.htm", true},
                                           HtmlPathCase{"MixedHtml", "page.Html", true},
                                           HtmlPathCase{"HtmDirectory", "web.HTM/readme.txt", true},
                                           HtmlPathCase{"NoDot", "docs/htm.txt", false},
                                           HtmlPathCase{"Plain", "docs/readme.txt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadFileTest, AFolderIsToldInOneWordingOnThePlainAndTheHtmlPath)
{
    std::filesystem::create_directories(Path("folder"));
    std::filesystem::create_directories(Path("folder.htm"));
    Start();
    // The first name takes the plain route and the second, through its ".htm", the HTML one.
    // Comparing the whole line makes any difference in wording fail.
    for (const std::string name : {"folder", "folder.htm"}) {
        LoadFile(Path(name).c_str());
        EXPECT_EQ(Status(), " Cannot open " + Path(name).string() + ": Is a directory");
    }
}

TEST_F(LoadFileTest, AnUnreadablePageChangesNothingButSaysWhy)
{
    // A folder with a page's name exists but cannot be read as a file, which makes the HTML route
    // fail.
    std::filesystem::create_directories(Path("site.htm"));
    Start();
    SetText("kept");
    LoadFile(Path("site.htm").c_str());
    EXPECT_EQ(Text(), "kept");
    EXPECT_EQ(Title(), "Untitled");
    EXPECT_EQ(Status().rfind(" Cannot open ", 0), 0u) << Status();
}

// A read that fails part-way leaves part of the file in the editor: under
// no file's name, so that no Save can cut either file short with it, and
// marked as changed, so that leaving asks.
TEST_F(LoadFileTest, AReadThatFailsPartWayLeavesAnUntitledFragment)
{
    const std::string big = RandomBytes(100000, 5);
    WriteFile(Path("old.txt"), "old file");
    WriteFile(Path("big.bin"), big);
    Start({Path("old.txt").string()});
    // Injected after Start, when old.txt has already been read. The first read of big.bin brings
    // 32768 bytes and the second fails, so the last 67232 bytes do not arrive.
    DosInjectFault(DosOp::Read, 2, EIO);
    // The answer is laid down before the command, because the dialog runs inside Command and would
    // find none otherwise.
    pmscript::AnswerFileDialog(Path("big.bin").string());
    Command(IDM_OPEN);

    EXPECT_EQ(Text(), big.substr(0, 32768));
    EXPECT_EQ(Title(), "Untitled");
    EXPECT_EQ(fModified, 1u);
    EXPECT_EQ(Status(), " Cannot read " + Path("big.bin").string() + ": " + std::strerror(EIO));
    // No name stands for a cancelled dialog: Save asks, gets nothing and writes to neither file.
    pmscript::AnswerFileDialog(std::nullopt);
    Command(IDM_SAVE);
    EXPECT_EQ(ReadFile(Path("old.txt")), "old file");
    // Compared inside EXPECT_TRUE so that a failure does not print 100000 random bytes.
    EXPECT_TRUE(ReadFile(Path("big.bin")) == big);
    // One dialog was for Open and one for Save. A count of 1 would mean that Save had used a name
    // it still remembered.
    EXPECT_EQ(pmscript::FileDialogs().size(), 2u) << "Save asks for a name";
}

// A file, the text limit set before it is loaded, and the import sizes up to and including the
// refused one.
struct OverflowCase {
    const char* name;
    const char* file;
    std::string bytes;
    IPT limit;
    std::vector<ULONG> imports;
};

class LoadFileOverflow : public LoadFileTest, public ::testing::WithParamInterface<OverflowCase> {};

// The editor's limit is lowered to stand in for 2 GiB. The refusal is shown
// once, reading stops at the first refused chunk, and what is left is a
// fragment as after a failed read.
TEST_P(LoadFileOverflow, IsToldOnceAndLeavesAnUntitledFragment)
{
    const OverflowCase& c = GetParam();
    WriteFile(Path("old.txt"), "old file");
    WriteFile(Path(c.file), c.bytes);
    Start({Path("old.txt").string()});
    WinSendMsg(hwndMLE, MLM_SETTEXTLIMIT, MPFROMLONG(static_cast<ULONG>(c.limit)), nullptr);
    CountImports();
    pmscript::AnswerMessageBox(MBID_OK);
    LoadFile(Path(c.file).c_str());

    // An assertion, since the next line takes element 0 and must not run on an empty list.
    ASSERT_EQ(pmscript::MessageBoxes().size(), 1u);
    EXPECT_EQ(pmscript::MessageBoxes()[0].text, "File too large for MLE");
    EXPECT_EQ(imports, c.imports);
    // The refused chunk is not dropped whole: the part of it that fits is kept, so the text ends
    // exactly at the limit.
    EXPECT_EQ(Text().size(), static_cast<size_t>(c.limit));
    EXPECT_EQ(Title(), "Untitled");
    EXPECT_EQ(fModified, 1u);
    EXPECT_EQ(Status(), " Cannot load " + Path(c.file).string() + ": File too large for MLE");
}

// Plain: the first 32768 bytes fit, and of the second chunk 7232 more reach the limit of 40000;
// the rest of the 200000 bytes is not imported. Html: the markup is gone before the import, so it
// counts 100 bytes and not 107, of which 60 stay.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadFileOverflow,
    ::testing::Values(OverflowCase{"Plain", "big.txt", std::string(200000, 'x'), 40000, {32768, 32768}},
                      OverflowCase{"Html", "big.htm", "<p>" + std::string(100, 'x') + "</p>", 60, {100}}),
    qvtest::RowName{});

// A file large enough to be read with the window kept painted, in lines so
// that its first screen shows text.
std::string LargeText()
{
    std::string text;
    // Lines are added whole until the text reaches 8 MiB, that is 256 chunks of 32768 bytes, so it
    // ends with a line end and passes the mark by less than one line.
    for (int line = 0; text.size() < (std::size_t{8} << 20); ++line)
        text += "line " + std::to_string(line) + " of a large file\n";
    return text;
}

// Queues a key for the edit control as the window system would deliver it:
// it arrives while the file is read.
void QueueKey(int key, const QString& text = {})
{
    // Posting leaves the event in the queue until events are next processed, which is what lets it
    // arrive in the middle of a load. The queue takes ownership, so the event must come from new.
    QCoreApplication::postEvent(WidgetOf(hwndMLE), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
}

// Notes the length of the text each time the edit control paints.
class PaintWatch : public QObject {
public:
    std::vector<LONG> lengths;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A filter runs before the widget handles the event, so the length is the one this paint
        // is about to show.
        if (event->type() == QEvent::Paint)
            lengths.push_back(static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, nullptr, nullptr))));
        // False lets the event go on to the widget; true would suppress the painting.
        return false;
    }
};

TEST_F(LoadFileTest, EscDuringALargeLoadLeavesAnUntitledFragment)
{
    const std::string large = LargeText();
    WriteFile(Path("old.txt"), "old file");
    WriteFile(Path("large.txt"), large);
    Start({Path("old.txt").string()});
    // Queued before the load starts, so it is waiting when the load first lets events through.
    QueueKey(Qt::Key_Escape);
    LoadFile(Path("large.txt").c_str());

    EXPECT_EQ(Text(), large.substr(0, 32768)) << "stops after the chunk that brought the first screen";
    EXPECT_EQ(Title(), "Untitled");
    EXPECT_EQ(fModified, 1u);
    EXPECT_EQ(Status(), " Stopped reading " + Path("large.txt").string() + "   Bytes read:32768");
    pmscript::AnswerFileDialog(std::nullopt);
    Command(IDM_SAVE);
    EXPECT_EQ(ReadFile(Path("old.txt")), "old file");
    EXPECT_TRUE(ReadFile(Path("large.txt")) == large);
}

TEST_F(LoadFileTest, AKeyDuringALargeLoadIsRefusedWithAnAlarmAndChangesNothing)
{
    const std::string large = LargeText();
    WriteFile(Path("large.txt"), large);
    Start();
    // The count runs on from earlier alarms, so the test compares with its value before the load.
    const int alarms = pmscript::Alarms();
    QueueKey(Qt::Key_X, "x");
    LoadFile(Path("large.txt").c_str());

    EXPECT_EQ(pmscript::Alarms(), alarms + 1);
    EXPECT_TRUE(Text() == large);
    EXPECT_EQ(Title(), Path("large.txt").string());
    EXPECT_EQ(fModified, 0u);
    QueueKey(Qt::Key_Y, "y");
    Pump();
    EXPECT_EQ(Text().substr(0, 7), "yline 0") << "keys reach the text again once it is in";
}

TEST_F(LoadFileTest, TheFirstScreenIsPaintedWhileALargeFileIsStillRead)
{
    const std::string large = LargeText();
    WriteFile(Path("large.txt"), large);
    Start();
    PaintWatch watch;
    QWidget* editor = WidgetOf(hwndMLE);
    // In a scroll area the viewport, a child widget, gets the paint events, so the children are
    // watched as well as the editor itself.
    for (QWidget* w : editor->findChildren<QWidget*>())
        w->installEventFilter(&watch);
    editor->installEventFilter(&watch);
    // update only schedules a paint; it is carried out when the load processes events.
    editor->update(); // as an expose would
    LoadFile(Path("large.txt").c_str());

    ASSERT_FALSE(watch.lengths.empty());
    // More than 0 means that the first paint waited for some text; less than the file size, below,
    // that it did not wait for all of it.
    EXPECT_GT(watch.lengths.front(), 0);
    EXPECT_LT(watch.lengths.front(), static_cast<LONG>(large.size()));
}

TEST_F(LoadFileTest, AVeryLongPathIsReportedWhole)
{
    Start();
    // 313 characters in all. Finding the path complete in the status line shows that no fixed
    // buffer on the way cut it.
    const std::string path = "/nonexistent/" + std::string(300, 'p');
    LoadFile(path.c_str());
    EXPECT_NE(Status().find(path), std::string::npos);
}

} // namespace
