// The file search dialog through the real program: Search, New, the list of
// found files, loading one of them, closing and reopening, and quitting
// while a search runs.
#include "program.h"
#include "rows.h"

#include "common/globals.h"
#include "filesearch/filesearch.h"
#include "filesearch/searchdlg.h"
#include "shell/settings.h"
#include "shell/startup.h"

#include "pmdlg.h"
#include "testhooks/pmscript.h"
#include "testhooks/sendhold.h"
#include "qt/windowinternals.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

struct Row {
    std::string name;
    std::string path;
    bool operator==(const Row&) const = default;
    bool operator<(const Row& o) const { return path < o.path; }
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name << " | " << r.path; }

// A hook that sees each message the worker sends the dialog before the
// dialog does: the user acting while the worker waits for an answer.
std::function<void(HWND, ULONG, MPARAM, MPARAM)> g_beforeWorkerMessage;

MRESULT HookedDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg >= WM_USER && g_beforeWorkerMessage)
        g_beforeWorkerMessage(hwnd, msg, mp1, mp2);
    return FileSearchDlgProc(hwnd, msg, mp1, mp2);
}

class FileSearchTest : public ProgramTest {
protected:
    void TearDown() override
    {
        g_beforeWorkerMessage = nullptr;
        ProgramTest::TearDown();
    }

    // Opens the dialog with the menu command and runs steps in it; the
    // steps close it.
    void InDialog(std::function<void(HWND)> steps)
    {
        pmscript::AnswerDialog([steps](HWND dlg) {
            if (g_beforeWorkerMessage)
                WinSubclassWindow(dlg, HookedDlgProc);
            steps(dlg);
        });
        Command(IDM_FILESEARCH);
    }

    static void Type(HWND dlg, int field, const char* text) { WinSetDlgItemText(dlg, IDC_FS_TERM1 + field, text); }
    static void CheckAnd(HWND dlg) { WinSendDlgItemMsg(dlg, IDC_FS_AND, BM_CLICK, nullptr, nullptr); }
    // As the button's press arrives: a command to the dialog.
    static void Press(HWND dlg, USHORT id)
    {
        WinSendMsg(dlg, WM_COMMAND, MPFROM2SHORT(id, 0), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    }
    static void Close(HWND dlg) { WinSendMsg(dlg, WM_CLOSE, nullptr, nullptr); }

    // Scripted dialogs are never shown; these show one as WinProcessDlg
    // would, so that keys reach it the way the keyboard's do.
    static void Show(HWND dlg)
    {
        QWidget* w = WidgetOf(dlg);
        w->show();
        w->activateWindow();
        QApplication::processEvents();
    }
    // A key as the window system delivers it: to the dialog's window, for
    // the control that has the focus there, unless a modal window blocks it.
    static void Key(HWND dlg, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(WidgetOf(dlg)->windowHandle(), key, modifiers);
    }
    // Shift+Tab from the first term to the list of found files, Home, Enter.
    static void EnterOnFirstResult(HWND dlg)
    {
        Key(dlg, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(qobject_cast<QTreeView*>(QApplication::focusWidget())) << "the list has the focus";
        Key(dlg, Qt::Key_Home);
        Key(dlg, Qt::Key_Return);
    }

    void WaitForSearchEnd()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (fSearchThreadRunning) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the search did not end";
            Pump();
        }
        Pump();
    }

    static std::vector<Row> Results(HWND dlg)
    {
        std::vector<Row> rows;
        HWND cnr = WinWindowFromID(dlg, IDC_FS_RESULTS);
        auto rec = static_cast<FOUNDREC*>(WinSendMsg(cnr, CM_QUERYRECORD, nullptr, MPFROM2SHORT(CMA_FIRST, 0)));
        for (; rec; rec = static_cast<FOUNDREC*>(WinSendMsg(cnr, CM_QUERYRECORD, rec, MPFROM2SHORT(CMA_NEXT, 0))))
            rows.push_back({rec->pszName, rec->pszPath});
        return rows;
    }

    static std::vector<Row> SortedResults(HWND dlg)
    {
        std::vector<Row> rows = Results(dlg);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    static std::string ItemText(HWND dlg, ULONG id)
    {
        char text[300];
        WinQueryDlgItemText(dlg, id, sizeof text, text);
        return text;
    }

    size_t BoxesSaying(const std::string& text)
    {
        size_t n = 0;
        for (const auto& box : pmscript::MessageBoxes())
            n += box.text == text;
        return n;
    }

    // docs/ holds three text files (one named in mixed case) and a file
    // with an excluded extension; dirs.lst names docs.
    void WriteTree()
    {
        std::filesystem::create_directory(Path("docs"));
        WriteFile(Path("docs/alpha.txt"), "alpha\n");
        WriteFile(Path("docs/Both.txt"), "Alpha and\r\nBETA\r\n");
        WriteFile(Path("docs/beta.txt"), "beta\n");
        WriteFile(Path("docs/alpha.tmp"), "alpha beta\n");
        WriteFile(Path("dirs.lst"), "docs\n");
    }

    const Row alpha{"ALPHA.TXT", "DOCS/ALPHA.TXT"};
    const Row both{"BOTH.TXT", "DOCS/BOTH.TXT"};
    const Row beta{"BETA.TXT", "DOCS/BETA.TXT"};
};

TEST_F(FileSearchTest, SearchListsFoundFilesThenSearchesAnewWithAnd)
{
    WriteTree();
    Start();
    InDialog([&](HWND dlg) {
        EXPECT_EQ(fSearchDlgOpen, 1u);
        CNRINFO info{};
        WinSendDlgItemMsg(dlg, IDC_FS_RESULTS, CM_QUERYCNRINFO, &info, MPFROMLONG(sizeof info));
        EXPECT_STREQ(info.pszCnrTitle, "Found Files");
        EXPECT_EQ(info.flWindowAttr, CV_DETAIL | CV_MINI | CA_CONTAINERTITLE | CA_TITLESEPARATOR | CA_TITLECENTER |
                                          CA_DETAILSVIEWTITLES);
        EXPECT_EQ(info.cFields, 2u);
        EXPECT_EQ(info.cRecords, 0u);

        Type(dlg, 0, "alpha");
        Type(dlg, 3, "  beta ");
        WinSendDlgItemMsg(dlg, IDC_FS_SEARCH, BM_CLICK, nullptr, nullptr);
        Pump();
        WaitForSearchEnd();
        EXPECT_EQ(SortedResults(dlg), (std::vector<Row>{alpha, beta, both})) << "Or: either term";
        EXPECT_EQ(ItemText(dlg, IDC_FS_STATUS), "") << "emptied at the end";
        EXPECT_EQ(hwndThreadTarget.load(), NULLHANDLE);

        CheckAnd(dlg);
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        EXPECT_EQ(Results(dlg), (std::vector<Row>{both})) << "the earlier results went first";
        Close(dlg);
    });
    EXPECT_EQ(fSearchDlgOpen, 0u);
    EXPECT_TRUE(pmscript::MessageBoxes().empty());
}

TEST_F(FileSearchTest, WhileSearchingSearchCloseAndEscAreRefused)
{
    WriteTree();
    Start();
    pmscript::AnswerMessageBox(MBID_OK);
    InDialog([&](HWND dlg) {
        Type(dlg, 0, "alpha");
        // Nothing is pumped between these, so the search is still running.
        Press(dlg, IDC_FS_SEARCH);
        Press(dlg, IDC_FS_SEARCH);
        Close(dlg);
        Press(dlg, DID_CANCEL);
        EXPECT_EQ(fSearchThreadRunning, 1u);
        EXPECT_EQ(fSearchDlgOpen, 1u);
        WaitForSearchEnd();
        EXPECT_EQ(SortedResults(dlg), (std::vector<Row>{alpha, both})) << "one search, each file once";

        Press(dlg, DID_CANCEL);
        // Only a close ends the dialog's loop, with 1; Esc left it running.
        WinPostMsg(dlg, WM_CLOSE, nullptr, nullptr);
        EXPECT_EQ(WinProcessDlg(dlg), 1u);
    });
    ASSERT_EQ(pmscript::MessageBoxes().size(), 1u);
    const auto& box = pmscript::MessageBoxes()[0];
    EXPECT_EQ(box.text, "File Search Thread still running!");
    EXPECT_EQ(box.title, "Editor");
    EXPECT_EQ(box.style, ULONG(MB_OK | MB_MOVEABLE));
    EXPECT_EQ(fSearchDlgOpen, 0u);
}

TEST_F(FileSearchTest, NewDuringASearchEmptiesTheFieldsButNotTheSearch)
{
    WriteTree();
    Start();
    g_beforeWorkerMessage = [&](HWND dlg, ULONG msg, MPARAM, MPARAM) {
        if (msg == WM_FS_STATUS && ItemText(dlg, IDC_FS_STATUS).empty())
            Press(dlg, IDC_FS_NEW);
    };
    InDialog([&](HWND dlg) {
        Type(dlg, 0, "alpha");
        Type(dlg, 1, "beta");
        CheckAnd(dlg);
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(ItemText(dlg, IDC_FS_TERM1 + k), "");
        EXPECT_EQ(WinSendDlgItemMsg(dlg, IDC_FS_AND, BM_QUERYCHECK, nullptr, nullptr), MRFROMLONG(1));
        EXPECT_EQ(Results(dlg), (std::vector<Row>{both}));
        Close(dlg);
    });
}

// While a search runs, Enter on a found file asks about the unsaved text as
// Open does, then loads the file by its path as found; the search goes on.
TEST_F(FileSearchTest, EnterOnAResultWhileSearchingAsksThenLoadsItAsFound)
{
    WriteTree();
    Start();
    SetText("unsaved");
    pmscript::AnswerMessageBox(MBID_NO);
    bool entered = false;
    std::string shown;
    g_beforeWorkerMessage = [&](HWND dlg, ULONG msg, MPARAM, MPARAM) {
        // The second file found: the first is in the list by now.
        if (msg != WM_FS_FOUND || entered || Results(dlg).empty())
            return;
        entered = true;
        shown = Results(dlg)[0].path;
        EnterOnFirstResult(dlg);
        EXPECT_EQ(fSearchThreadRunning, 1u);
    };
    InDialog([&](HWND dlg) {
        Show(dlg);
        Type(dlg, 0, "alpha");
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        EXPECT_EQ(SortedResults(dlg), (std::vector<Row>{alpha, both})) << "the search went on";
        Close(dlg);
    });
    ASSERT_TRUE(entered);
    ASSERT_EQ(BoxesSaying("Save File ?"), 1u);
    EXPECT_EQ(pmscript::MessageBoxes()[0].owner, hwndClient);
    std::string loaded = Title();
    EXPECT_EQ(Text(), ReadFile(Path(loaded)));
    for (char& c : loaded)
        c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    EXPECT_EQ(loaded, shown) << "the list shows the path upper-cased";
}

// Loading a found file asks the save-changes question exactly as Open does.
struct FoundFileCase {
    const char* name;
    const char* document; // loaded at the start; nullptr: a new document
    bool changed;         // text typed since
    std::vector<ULONG> answers;
    std::optional<std::optional<std::string>> saveAs; // the Save As dialog's answer, when it shows
    bool loads;
    const char* savedTo; // where the typed text went, if anywhere
};

void PrintTo(const FoundFileCase& c, std::ostream* os) { *os << c.name; }

const FoundFileCase kFoundFileCases[] = {
    {"UnchangedLoadsWithoutAQuestion", "doc.txt", false, {}, std::nullopt, true, nullptr},
    {"NoLoadsWithoutSaving", "doc.txt", true, {MBID_NO}, std::nullopt, true, nullptr},
    {"YesSavesThenLoads", "doc.txt", true, {MBID_YES}, std::nullopt, true, "doc.txt"},
    {"YesOnANewDocumentSavesAsThenLoads", nullptr, true, {MBID_YES}, std::optional<std::string>("new.txt"), true,
     "new.txt"},
    {"YesOnAConvertedPageAsksAboutTheMarkUp", "page.htm", true, {MBID_YES, MBID_YES}, std::nullopt, true,
     "page.htm"},
    {"YesButSaveAsCancelledKeepsEverything", nullptr, true, {MBID_YES}, std::optional<std::string>(), false,
     nullptr},
    {"CancelKeepsEverything", "doc.txt", true, {MBID_CANCEL}, std::nullopt, false, nullptr},
};

class FoundFile : public FileSearchTest, public ::testing::WithParamInterface<FoundFileCase> {};

TEST_P(FoundFile, LoadsAfterTheSaveChangesQuestion)
{
    const FoundFileCase& c = GetParam();
    const std::string original = "<b>original</b>";
    WriteTree();
    if (c.document) {
        WriteFile(Path(c.document), original);
        Start({c.document});
    } else {
        Start();
    }
    if (c.changed)
        SetText("typed");
    const std::string title = Title();
    const std::string text = Text();
    for (ULONG answer : c.answers)
        pmscript::AnswerMessageBox(answer);
    if (c.saveAs)
        pmscript::AnswerFileDialog(*c.saveAs ? std::optional<std::string>(Path(**c.saveAs).string()) : std::nullopt);
    InDialog([&](HWND dlg) {
        Show(dlg);
        Type(dlg, 0, "alpha");
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        EnterOnFirstResult(dlg);
        EXPECT_EQ(Results(dlg).size(), 2u) << "the dialog stays as it was";
        EXPECT_EQ(fSearchDlgOpen, 1u);
        Close(dlg);
    });

    ASSERT_EQ(pmscript::MessageBoxes().size(), c.answers.size());
    if (!c.answers.empty()) {
        EXPECT_EQ(pmscript::MessageBoxes()[0].text, "Save File ?");
        EXPECT_EQ(pmscript::MessageBoxes()[0].owner, hwndClient) << "owned by the main window, as Open's";
    }
    EXPECT_EQ(pmscript::FileDialogs().size(), c.saveAs ? 1u : 0u);
    if (c.loads) {
        EXPECT_EQ(Title().rfind("docs/", 0), 0u) << Title();
        EXPECT_EQ(Text(), ReadFile(Path(Title())));
    } else {
        EXPECT_EQ(Title(), title);
        EXPECT_EQ(Text(), text);
    }
    if (c.savedTo) {
        EXPECT_EQ(ReadFile(Path(c.savedTo)), "typed");
    } else if (c.document) {
        EXPECT_EQ(ReadFile(Path(c.document)), original);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, FoundFile, ::testing::ValuesIn(kFoundFileCases), qvtest::RowName());

// While a modal box of the main window is up, the dialog takes no input, as
// the main window takes none: Enter on a found file waits until the box is gone.
TEST_F(FileSearchTest, EnterOnAResultWaitsWhileAModalBoxOfTheMainWindowIsUp)
{
    WriteTree();
    Start();
    InDialog([&](HWND dlg) {
        Show(dlg);
        Type(dlg, 0, "alpha");
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        Key(dlg, Qt::Key_Backtab, Qt::ShiftModifier);
        Key(dlg, Qt::Key_Home);
        // A box owned by the main window, like "All occurrences replaced.".
        QMessageBox box(QMessageBox::Information, "Replace", "All occurrences replaced.", QMessageBox::Ok,
                        WidgetOf(hwndFrame)->window());
        box.setWindowModality(Qt::WindowModal);
        QTimer::singleShot(0, &box, [&] {
            Key(dlg, Qt::Key_Return);
            EXPECT_EQ(Title(), "Untitled") << "loaded while the box was up";
            box.accept();
        });
        box.exec();
        Key(dlg, Qt::Key_Return);
        EXPECT_EQ(Title().rfind("docs/", 0), 0u) << "loaded once the box is gone: " << Title();
        Close(dlg);
    });
}

// Asked for again while it is open, the dialog comes to the front with the
// focus. It belongs to the main window, which keeps it above itself.
TEST_F(FileSearchTest, FileSearchAgainBringsTheOpenDialogToTheFront)
{
    Start();
    InDialog([&](HWND dlg) {
        Show(dlg);
        QWidget* main = WidgetOf(hwndFrame);
        EXPECT_EQ(WidgetOf(dlg)->windowHandle()->transientParent(), main->windowHandle());
        main->activateWindow(); // a click on the editor
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), main);
        Command(IDM_FILESEARCH);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), WidgetOf(dlg));
        EXPECT_TRUE(WidgetOf(dlg)->isAncestorOf(QApplication::focusWidget()));
        Close(dlg);
    });
    EXPECT_EQ(fSearchDlgOpen, 0u);
}

TEST_F(FileSearchTest, ReopeningGivesAFreshDialog)
{
    WriteTree();
    Start();
    InDialog([&](HWND dlg) {
        Type(dlg, 0, "alpha");
        CheckAnd(dlg);
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        EXPECT_FALSE(Results(dlg).empty());
        Close(dlg);
    });
    InDialog([&](HWND dlg) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(ItemText(dlg, IDC_FS_TERM1 + k), "");
        EXPECT_EQ(WinSendDlgItemMsg(dlg, IDC_FS_AND, BM_QUERYCHECK, nullptr, nullptr), MRFROMLONG(0));
        EXPECT_TRUE(Results(dlg).empty());
        EXPECT_EQ(ItemText(dlg, IDC_FS_STATUS), "");
        Close(dlg);
    });
}

// A directory list that cannot be read ends the search at once, and the
// status text says where it was looked for and why, until the next search.
TEST_F(FileSearchTest, WithoutADirectoryListTheStatusTextSaysWhy)
{
    Start();
    const std::string folder = std::filesystem::current_path().string();
    InDialog([&](HWND dlg) {
        Type(dlg, 0, "alpha");
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        EXPECT_TRUE(Results(dlg).empty());
        EXPECT_EQ(ItemText(dlg, IDC_FS_STATUS), "Cannot read dirs.lst in " + folder + ": No such file or directory");

        std::filesystem::create_directory(Path("dirs.lst"));
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        EXPECT_EQ(ItemText(dlg, IDC_FS_STATUS), "Cannot read dirs.lst in " + folder + ": Is a directory");

        std::filesystem::remove(Path("dirs.lst"));
        WriteTree();
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        EXPECT_EQ(ItemText(dlg, IDC_FS_STATUS), "");
        EXPECT_EQ(SortedResults(dlg), (std::vector<Row>{alpha, both}));
        Close(dlg);
    });
    EXPECT_TRUE(pmscript::MessageBoxes().empty());
}

// Lines the text takes laid out at a width, breaking at words (or within a
// word longer than the line).
int LinesAtWidth(const QString& text, const QFont& font, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// Rows of the image with any pixel other than the background's.
int InkedRows(const QImage& image, int top, int bottom)
{
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int rows = 0;
    for (int y = top; y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                ++rows;
                break;
            }
    return rows;
}

// Why a search could not start is read whole at the dialog's default size,
// run from a folder with a path of a usual length: the status text goes on
// onto a second line instead of losing its middle.
TEST_F(FileSearchTest, TheStatusTextShowsTheWholeReasonAtTheDefaultSize)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qv-notes-" + std::to_string(::getpid()));
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    Start();
    InDialog([&](HWND dlg) {
        Type(dlg, 0, "alpha");
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        const QString text = QString::fromStdString(ItemText(dlg, IDC_FS_STATUS));
        EXPECT_EQ(text.toStdString(), "Cannot read dirs.lst in " + folder.string() + ": No such file or directory");
        QWidget* status = WidgetOf(WinWindowFromID(dlg, IDC_FS_STATUS));
        const QFontMetrics metrics(status->font());
        EXPECT_GT(metrics.horizontalAdvance(text), status->width()) << "more than one line";
        const int lines = LinesAtWidth(text, status->font(), status->width());
        EXPECT_LE(lines * metrics.lineSpacing(), status->height()) << lines << " lines";
        const QImage shown = status->grab().toImage();
        EXPECT_GT(InkedRows(shown, metrics.lineSpacing(), 2 * metrics.lineSpacing()), 0) << "a second line is drawn";
        Close(dlg);
    });
    std::filesystem::current_path(dir);
    std::filesystem::remove_all(folder);
}

// What is typed in a field is searched as UTF-8, the encoding of the files:
// "café" finds the UTF-8 file, not one in code page 850.
TEST_F(FileSearchTest, TypedTermsAreSearchedAsUtf8)
{
    std::filesystem::create_directory(Path("docs"));
    WriteFile(Path("docs/caf\xC3\xA9.txt"), "ein Caf\xC3\xA9\n");
    WriteFile(Path("docs/cp850.txt"), "ein Caf\x82\n");
    WriteFile(Path("dirs.lst"), "docs\n");
    Start();
    InDialog([&](HWND dlg) {
        auto* field = qobject_cast<QLineEdit*>(WidgetOf(WinWindowFromID(dlg, IDC_FS_TERM1)));
        field->insert(QString::fromUtf8("caf\xC3\xA9"));
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        EXPECT_EQ(Results(dlg), (std::vector<Row>{{"CAF\xC3\xA9.TXT", "DOCS/CAF\xC3\xA9.TXT"}}));
        Close(dlg);
    });
}

// Quitting while a search runs asks about unsaved text and stores the
// position as any close does, then ends the process without a crash. Run in
// a process of its own, since it ends the process. From the first found file
// on the worker's messages are held, so the search cannot end before the quit.
TEST_F(FileSearchTest, QuittingWhileASearchRunsAsksThenEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto quitDuringSearch = [&] {
        alarm(60); // a hang ends the child with a signal, which fails the test
        WriteTree();
        Start();
        SetText("unsaved");
        pmscript::AnswerMessageBox(MBID_NO);
        bool held = false;
        g_beforeWorkerMessage = [&](HWND, ULONG msg, MPARAM, MPARAM) {
            if (msg == WM_FS_FOUND && !held) {
                HoldSendsFromWorkers(true);
                held = true;
            }
        };
        InDialog([&](HWND dlg) {
            Type(dlg, 0, "alpha");
            Press(dlg, IDC_FS_SEARCH);
            while (!held)
                Pump();
            // The window's close button, with the dialog still open.
            WinSendMsg(hwndFrame, WM_CLOSE, nullptr, nullptr);
        });
        SAVEDPOS stored;
        std::fprintf(stderr, "questions: %zu, quit: %d, running: %u, position stored: %d\n",
                     BoxesSaying("Save File ?"), QuitPosted(), fSearchThreadRunning.load(), ReadSavedPosition(&stored));
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(dir);
        RunMessageLoop();
        ShutDown();
        std::exit(3); // not reached: a running search ends with the process
    };
    EXPECT_EXIT(quitDuringSearch(), testing::ExitedWithCode(0),
                "questions: 1, quit: 1, running: 1, position stored: 1");
}

} // namespace
