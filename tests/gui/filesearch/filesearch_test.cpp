// The file search dialog through the real program: Search, New, the list of
// found files, loading one of them, closing and reopening, and quitting
// while a search runs.
#include "program.h"

#include "common/globals.h"
#include "filesearch/filesearch.h"
#include "filesearch/searchdlg.h"
#include "shell/settings.h"
#include "shell/startup.h"

#include "pmdlg.h"
#include "testhooks/pmscript.h"
#include "testhooks/sendhold.h"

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

TEST_F(FileSearchTest, EnterOnAResultLoadsItAsFoundWhileTheSearchGoesOn)
{
    WriteTree();
    Start();
    SetText("unsaved");
    bool entered = false;
    g_beforeWorkerMessage = [&](HWND dlg, ULONG msg, MPARAM, MPARAM) {
        // The second file found: the first is in the list by now.
        if (msg != WM_FS_FOUND || entered || Results(dlg).empty())
            return;
        entered = true;
        HWND cnr = WinWindowFromID(dlg, IDC_FS_RESULTS);
        NOTIFYRECORDENTER notify{cnr, TRUE, nullptr};
        auto enter = [&] {
            WinSendMsg(dlg, WM_CONTROL, MPFROM2SHORT(IDC_FS_RESULTS, CN_ENTER), &notify);
        };
        enter();
        EXPECT_EQ(Text(), "unsaved") << "nothing selected: nothing happens";
        auto first = static_cast<FOUNDREC*>(WinSendMsg(cnr, CM_QUERYRECORD, nullptr, MPFROM2SHORT(CMA_FIRST, 0)));
        WinSendMsg(cnr, CM_SETRECORDEMPHASIS, first, MPFROM2SHORT(TRUE, CRA_SELECTED));
        const std::string shown = first->pszPath;
        enter();
        EXPECT_EQ(fSearchThreadRunning, 1u);
        // Loaded by the path as found; the list shows it upper-cased.
        std::string loaded = Title();
        EXPECT_EQ(Text(), ReadFile(Path(loaded)));
        for (char& c : loaded)
            c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        EXPECT_EQ(loaded, shown);
    };
    InDialog([&](HWND dlg) {
        Type(dlg, 0, "alpha");
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        EXPECT_EQ(SortedResults(dlg), (std::vector<Row>{alpha, both})) << "the search went on";
        Close(dlg);
    });
    EXPECT_TRUE(entered);
    EXPECT_TRUE(pmscript::MessageBoxes().empty()) << "no question about the unsaved text";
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

TEST_F(FileSearchTest, WithoutADirectoryListTheSearchEndsAtOnce)
{
    Start();
    InDialog([&](HWND dlg) {
        Type(dlg, 0, "alpha");
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        Press(dlg, IDC_FS_SEARCH);
        WaitForSearchEnd();
        EXPECT_TRUE(Results(dlg).empty());
        Close(dlg);
    });
    EXPECT_TRUE(pmscript::MessageBoxes().empty());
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
