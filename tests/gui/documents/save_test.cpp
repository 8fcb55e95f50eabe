// Saving through the real program: byte-exact round trips, failures that
// leave the old file whole and tell the user, the save-changes question whose
// failed save abandons the action, and Save As.
#include "savetest.h"

#include "documents/documents.h"
#include "common/globals.h"
#include "common/msgbox.h"

#include "pmdrag.h"
#include "pmmle.h"
#include "qt/windowinternals.h"
#include "rows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvtest::PrintTo;

ino_t InodeOf(const std::filesystem::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// Typed text cannot hold NUL; everything else may.
std::string TypableBytes(size_t n, unsigned seed)
{
    std::string s = RandomBytes(n, seed);
    for (char& c : s)
        c = c ? c : 'z';
    return s;
}

// Sizes around the 36,608-byte export: one export, exactly one, one more byte, several.
TEST_F(SaveTest, LoadAndSaveAreByteExact)
{
    for (size_t size : {1u, 36608u, 36609u, 250000u}) {
        std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        StartWith("in.bin", bytes);
        ASSERT_EQ(Text().size(), size);
        ino_t before = InodeOf(Path("in.bin"));
        WaitForCursorStatus();

        Command(IDM_SAVE);
        EXPECT_TRUE(ReadFile(Path("in.bin")) == bytes) << size;
        EXPECT_NE(InodeOf(Path("in.bin")), before) << "written anew, not left alone";
        char status[64];
        std::snprintf(status, sizeof status, " Bytes written: %-10d ", static_cast<int>(size));
        EXPECT_EQ(Status(), status);
        EXPECT_EQ(Title(), Path("in.bin").string());
    }
    EXPECT_TRUE(Boxes().empty());
}

// The title "Untitled" names no file: Save asks for one, and a cancelled
// dialog counts as a failed save, so the question's action is abandoned.
TEST_F(SaveTest, SaveOfADocumentWithoutAFileRunsSaveAs)
{
    WriteFile(Path("Untitled"), "someone's file");
    Start();
    SetText("line one\r\nline two");
    pmscript::AnswerFileDialog(std::nullopt);
    EXPECT_EQ(Command(IDM_SAVE), SaveFailedResult());
    pmscript::AnswerMessageBox(MBID_YES);
    pmscript::AnswerFileDialog(std::nullopt);
    Command(IDM_NEW);
    EXPECT_EQ(Text(), "line one\r\nline two") << "Cancel in Save As abandons New";

    pmscript::AnswerFileDialog(Path("named.txt").string());
    Command(IDM_SAVE);
    EXPECT_EQ(ReadFile(Path("named.txt")), "line one\r\nline two");
    EXPECT_EQ(Title(), Path("named.txt").string());
    EXPECT_EQ(fModified, 1u) << "saving leaves the flag as it was";
    SetText("second");
    Command(IDM_SAVE); // the document has a file now: no dialog
    EXPECT_EQ(ReadFile(Path("named.txt")), "second");

    pmscript::AnswerMessageBox(MBID_NO);
    Command(IDM_NEW);
    SetText("after New");
    pmscript::AnswerFileDialog(std::nullopt);
    EXPECT_EQ(Command(IDM_SAVE), SaveFailedResult());
    EXPECT_EQ(ReadFile(Path("Untitled")), "someone's file");
    EXPECT_EQ(pmscript::FileDialogs().size(), 4u);
}

TEST_F(SaveTest, AFileThatIsNamedUntitledIsSavedLikeAnyOther)
{
    StartWith("Untitled", "old");
    SetText("new");
    Command(IDM_SAVE);
    EXPECT_EQ(ReadFile(Path("Untitled")), "new");
    EXPECT_TRUE(pmscript::FileDialogs().empty());
}

// Saving a converted page over its file loses the mark-up: asked each time
// until the page is replaced; No writes nothing and abandons the action.
TEST_F(SaveTest, SavingOverAPageConvertedOnLoadAsksFirst)
{
    const std::string page = "<html><body><p>Caf&eacute; &amp; more</p></body></html>";
    StartWith("page.htm", page);
    ASSERT_EQ(Text(), "Caf & more");
    SetText("edited");
    const std::string question = Path("page.htm").string() +
                                 " was converted from HTML when it was opened. Saving replaces the page with this "
                                 "plain text.";

    pmscript::AnswerMessageBox(MBID_NO);
    EXPECT_EQ(Command(IDM_SAVE), SaveFailedResult());
    pmscript::AnswerMessageBox(MBID_YES); // save the changes?
    pmscript::AnswerMessageBox(MBID_NO);  // replace the page?
    Command(IDM_EXIT);
    EXPECT_FALSE(QuitPosted());
    EXPECT_EQ(ReadFile(Path("page.htm")), page);

    pmscript::AnswerMessageBox(MBID_YES);
    Command(IDM_SAVE);
    EXPECT_EQ(ReadFile(Path("page.htm")), "edited");
    Command(IDM_SAVE); // plain text now: nothing to ask
    ASSERT_EQ(Boxes().size(), 4u);
    for (size_t i : {0u, 2u, 3u}) {
        EXPECT_EQ(Boxes()[i].text, question) << i;
        EXPECT_EQ(Boxes()[i].style, MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE) << i;
    }
    EXPECT_EQ(Boxes()[1].text, "Save File ?");
}

TEST_F(SaveTest, SaveAsOfAConvertedPageAsksNothingMore)
{
    StartWith("page.htm", "<p>text</p>");
    pmscript::AnswerFileDialog(Path("page.txt").string());
    Command(IDM_SAVEAS);
    EXPECT_EQ(ReadFile(Path("page.txt")), "text");
    EXPECT_EQ(ReadFile(Path("page.htm")), "<p>text</p>");
    EXPECT_TRUE(Boxes().empty());
}

// Emptied with the keys a user presses, then saved: the file is emptied
// like any save replaces it, and the status line says so.
TEST_F(SaveTest, AnEmptiedTextEmptiesTheFile)
{
    StartWith("doc.txt", RandomBytes(3893, 3));
    const ino_t before = InodeOf(Path("doc.txt"));
    QWidget* text = QApplication::focusWidget();
    ASSERT_NE(text, nullptr);
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Delete);
    WaitForCursorStatus();
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
    Pump();
    EXPECT_TRUE(std::filesystem::exists(Path("doc.txt")));
    EXPECT_EQ(std::filesystem::file_size(Path("doc.txt")), 0u);
    EXPECT_NE(InodeOf(Path("doc.txt")), before) << "replaced by the same safe path";
    EXPECT_EQ(Status(), " Bytes written: 0          ");
    EXPECT_TRUE(Boxes().empty());

    // A new, empty document saved under a name gets an empty file.
    pmscript::AnswerMessageBox(MBID_NO);
    Command(IDM_NEW);
    pmscript::AnswerFileDialog(Path("new.txt").string());
    Command(IDM_SAVEAS);
    EXPECT_TRUE(std::filesystem::exists(Path("new.txt")));
    EXPECT_EQ(std::filesystem::file_size(Path("new.txt")), 0u);
    EXPECT_EQ(Title(), Path("new.txt").string());
}

struct SaveFault {
    const char* name;
    DosOp op;
    int err;
    const char* reason; // nullptr: strerror(err)
    bool offersSaveAs;  // a file the user may not write: the box offers Save As
};

class SaveFailure : public SaveTest, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(SaveFailure, OldFileStaysWholeAndTheUserIsTold)
{
    const SaveFault& f = GetParam();
    std::string old = RandomBytes(80000, 1);
    StartWith("doc.txt", old);
    SetText(TypableBytes(90000, 2));
    ASSERT_EQ(Text().size(), 90000u);
    WinSetWindowText(hwndStatus, "status before");
    auto names = std::distance(std::filesystem::directory_iterator(dir), {});

    DosInjectFault(f.op, f.op == DosOp::Write ? 2 : 1, f.err);
    if (f.op == DosOp::Create)
        DosInjectFault(f.op, 1, f.err); // beside the file, then in the state folder
    pmscript::AnswerMessageBox(f.offersSaveAs ? MBID_NO : MBID_OK);
    EXPECT_FALSE(SaveFile(Path("doc.txt").c_str()));

    EXPECT_TRUE(ReadFile(Path("doc.txt")) == old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), names) << "temporary file left";
    ASSERT_EQ(Boxes().size(), 1u);
    const auto& box = Boxes()[0];
    std::string reason = f.reason ? f.reason : std::strerror(f.err);
    if (f.offersSaveAs) {
        EXPECT_EQ(box.text, "Cannot save " + Path("doc.txt").string() + ": " + reason + ". Save it under another name?");
        EXPECT_EQ(box.style, MB_YESNO | MB_ICONEXCLAMATION | MB_MOVEABLE);
    } else {
        EXPECT_EQ(box.text, "Cannot save " + Path("doc.txt").string() + ": " + reason);
        EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    }
    EXPECT_EQ(box.title, "Save");
    EXPECT_TRUE(pmscript::FileDialogs().empty());
    EXPECT_EQ(box.owner, hwndClient);
    EXPECT_EQ(Status(), "status before");
    EXPECT_EQ(Title(), Path("doc.txt").string());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFailure,
    ::testing::Values(SaveFault{"WriteProtected", DosOp::Access, EACCES, nullptr, true},
                      SaveFault{"CannotCreate", DosOp::Create, EACCES, nullptr, true},
                      SaveFault{"DiskFull", DosOp::Write, ENOSPC, nullptr, false},
                      SaveFault{"ShortWrite", DosOp::Write, 0, "Not all bytes could be written (disk full?)", false},
                      SaveFault{"FlushFails", DosOp::Sync, EIO, nullptr, false},
                      SaveFault{"CloseFails", DosOp::Close, EDQUOT, nullptr, false},
                      SaveFault{"RenameFails", DosOp::Rename, EXDEV, nullptr, false}),
    qvtest::RowName{});

TEST_F(SaveTest, SavingOverAFolderIsRefusedAndReported)
{
    Start();
    SetText("text");
    std::filesystem::create_directory(Path("folder"));
    pmscript::AnswerMessageBox(MBID_OK);
    EXPECT_FALSE(SaveFile(Path("folder").c_str()));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Cannot save " + Path("folder").string() + ": Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
}

// Once the new file has replaced the old one the save has happened, even if
// the folder cannot be flushed after it: said in the status line, not in a
// failure's box.
TEST_F(SaveTest, AFolderThatCannotBeFlushedAfterTheRenameIsToldInTheStatusLine)
{
    StartWith("doc.txt", "old");
    SetText("new text");
    DosInjectFault(DosOp::SyncDir, 1, EIO);
    pmscript::AnswerFileDialog(Path("copy.txt").string());
    Command(IDM_SAVEAS);
    EXPECT_EQ(ReadFile(Path("copy.txt")), "new text");
    EXPECT_EQ(Title(), Path("copy.txt").string());
    EXPECT_EQ(Status(), " Bytes written: 8          The folder could not be flushed: " + std::string(std::strerror(EIO)));
    EXPECT_TRUE(Boxes().empty());
}

// A file the user may not write says so when it is loaded, and its Save
// offers Save As: Yes saves under the chosen name, No abandons the save.
// (Root may write any file: a fault stands for the system's answer here;
// the test below runs as an ordinary user.)
struct ReadOnlyCase {
    const char* name;
    ULONG answer;
    bool savedAs;
};

class ReadOnlyFile : public SaveTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyFile, IsToldAtLoadAndItsSaveOffersSaveAs)
{
    const ReadOnlyCase& c = GetParam();
    WriteFile(Path("doc.txt"), "old");
    DosInjectFault(DosOp::Access, 1, EACCES);
    Start({Path("doc.txt").string()});
    EXPECT_EQ(Status(), " File: " + Path("doc.txt").string() + "   Bytes read:3   read-only");

    SetText("new text");
    DosInjectFault(DosOp::Access, 1, EACCES);
    pmscript::AnswerMessageBox(c.answer);
    pmscript::AnswerFileDialog(Path("copy.txt").string());
    const MRESULT result = Command(IDM_SAVE);

    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text,
              "Cannot save " + Path("doc.txt").string() + ": Permission denied. Save it under another name?");
    EXPECT_EQ(Boxes()[0].style, MB_YESNO | MB_ICONEXCLAMATION | MB_MOVEABLE);
    EXPECT_EQ(ReadFile(Path("doc.txt")), "old");
    EXPECT_EQ(pmscript::FileDialogs().size(), c.savedAs ? 1u : 0u);
    EXPECT_EQ(result == SaveFailedResult(), !c.savedAs);
    EXPECT_EQ(std::filesystem::exists(Path("copy.txt")), c.savedAs);
    EXPECT_EQ(Title(), Path(c.savedAs ? "copy.txt" : "doc.txt").string());
    if (c.savedAs) {
        EXPECT_EQ(ReadFile(Path("copy.txt")), "new text");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ReadOnlyFile,
                         ::testing::Values(ReadOnlyCase{"YesSavesAs", MBID_YES, true},
                                           ReadOnlyCase{"NoAbandons", MBID_NO, false}),
                         qvtest::RowName{});

TEST_F(SaveTest, AReadOnlyPageSaysSoThoughItsLoadReportsNothingElse)
{
    WriteFile(Path("page.htm"), "<p>text</p>");
    DosInjectFault(DosOp::Access, 1, EACCES);
    Start({Path("page.htm").string()});
    EXPECT_EQ(Text(), "text");
    EXPECT_EQ(Status(), " File: " + Path("page.htm").string() + "   read-only");
}

// Its own read-only file, and another user's file, are both refused and
// left as they were; their loads said they are read-only.
TEST_F(SaveTest, FilesTheUserMayNotWriteAreNeverReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to create another user's file";
    WriteFile(Path("mine.txt"), "my read-only file");
    WriteFile(Path("theirs.txt"), "root's file");
    ASSERT_EQ(::chown(Path("mine.txt").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(Path("mine.txt").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(Path("theirs.txt").c_str(), 0644), 0);

    ExpectAsNobody([&](const Check& check) {
        Start();
        auto names = std::distance(std::filesystem::directory_iterator(dir), {});
        for (const char* name : {"mine.txt", "theirs.txt"}) {
            const std::string before = ReadFile(Path(name));
            LoadFile(Path(name).c_str());
            check(Status().ends_with("   read-only"), std::string(name) + ": load says " + Status());
            SetText("replaced");
            pmscript::ClearMessageBoxes();
            pmscript::AnswerMessageBox(MBID_NO);
            check(Command(IDM_SAVE) == SaveFailedResult(), std::string(name) + ": save passed");
            check(ReadFile(Path(name)) == before, std::string(name) + ": file changed");
            check(Boxes().size() == 1 && Boxes()[0].text == "Cannot save " + Path(name).string() +
                                                                ": Permission denied. Save it under another name?",
                  std::string(name) + ": " + (Boxes().empty() ? "no box" : Boxes()[0].text));
        }
        check(std::distance(std::filesystem::directory_iterator(dir), {}) == names, "temporary file left");
    });
}

// Yes to the question, then a save that fails: the action must not go on,
// or the unsaved text would be lost.
struct Action {
    const char* name;
    void (*run)();
};

class FailedSaveAbandons : public SaveTest, public ::testing::WithParamInterface<Action> {};

MRESULT SendCommand(USHORT id)
{
    return WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(id, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

TEST_P(FailedSaveAbandons, TheAction)
{
    StartWith("doc.txt", "on disk");
    WriteFile(Path("other.txt"), "other file");
    SetText("unsaved work");
    DosInjectFault(DosOp::Write, 1, ENOSPC);
    pmscript::AnswerMessageBox(MBID_YES);
    pmscript::AnswerMessageBox(MBID_OK); // the failure's report
    pmscript::AnswerFileDialog(Path("other.txt").string()); // must not be asked for

    GetParam().run();
    Pump();

    EXPECT_EQ(Text(), "unsaved work");
    EXPECT_EQ(Title(), Path("doc.txt").string());
    EXPECT_EQ(ReadFile(Path("doc.txt")), "on disk");
    EXPECT_FALSE(QuitPosted());
    EXPECT_TRUE(pmscript::FileDialogs().empty());
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].text, "Save File ?");
    EXPECT_EQ(Boxes()[1].title, "Save");
}

INSTANTIATE_TEST_SUITE_P(
    Actions, FailedSaveAbandons,
    ::testing::Values(Action{"New", [] { SendCommand(IDM_NEW); }},
                      Action{"Open", [] { SendCommand(IDM_OPEN); }},
                      Action{"Exit", [] { SendCommand(IDM_EXIT); }},
                      Action{"Close", [] { WinSendMsg(hwndFrame, WM_CLOSE, nullptr, nullptr); }},
                      Action{"Drop",
                             [] {
                                 PDRAGINFO info = DrgMakeDraginfo({{std::filesystem::current_path().string() + "/", "other.txt"}});
                                 EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndMLE, DM_DROP, info, nullptr)), 0u);
                                 DrgFreeDraginfo(info);
                             }}),
    qvtest::RowName{});

// ---- Save As ------------------------------------------------------------------

struct SaveAsCase {
    const char* name;
    const char* existing;             // bytes already in the chosen file, or nullptr
    std::optional<std::string> chosen; // relative to the test's directory; nullopt cancels
    std::vector<ULONG> answers;        // to the message boxes
    bool written;
    const char* boxText; // the first box shown, or nullptr
};

class SaveAs : public SaveTest, public ::testing::WithParamInterface<SaveAsCase> {};

TEST_P(SaveAs, WritesTheChosenFileOnlyWhenTheAnswersAllowIt)
{
    const SaveAsCase& c = GetParam();
    StartWith("doc.txt", "original");
    SetText("the new text");
    std::string chosen = c.chosen ? Path(*c.chosen).string() : "";
    if (c.existing)
        WriteFile(chosen, c.existing);
    pmscript::AnswerFileDialog(c.chosen ? std::optional(chosen) : std::nullopt);
    for (ULONG a : c.answers)
        pmscript::AnswerMessageBox(a);

    Command(IDM_SAVEAS);

    ASSERT_EQ(pmscript::FileDialogs().size(), 1u);
    EXPECT_EQ(pmscript::FileDialogs()[0].suggested, Path("doc.txt").string());
    EXPECT_EQ(pmscript::FileDialogs()[0].flags, FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB);
    EXPECT_EQ(pmscript::FileDialogs()[0].owner, hwndClient);
    if (c.written) {
        EXPECT_EQ(ReadFile(chosen), "the new text");
        EXPECT_EQ(Title(), chosen);
    } else {
        EXPECT_EQ(Title(), Path("doc.txt").string());
        if (c.chosen && c.existing) {
            EXPECT_EQ(ReadFile(chosen), c.existing);
        } else if (c.chosen) {
            EXPECT_FALSE(std::filesystem::exists(chosen));
        }
    }
    EXPECT_EQ(ReadFile(Path("doc.txt")), "original");
    if (c.boxText) {
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes()[0].text, c.boxText);
        EXPECT_EQ(Boxes()[0].owner, hwndClient);
    } else {
        EXPECT_TRUE(Boxes().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveAs,
    ::testing::Values(SaveAsCase{"Cancelled", nullptr, std::nullopt, {}, false, nullptr},
                      SaveAsCase{"NewName", nullptr, "new.txt", {}, true, nullptr},
                      SaveAsCase{"ExistingNo", "precious", "old.txt", {MBID_NO}, false, "FILE EXISTS! Overwrite ?"},
                      SaveAsCase{"ExistingYes", "precious", "old.txt", {MBID_YES}, true, "FILE EXISTS! Overwrite ?"},
                      SaveAsCase{"NoSuchDirectory", nullptr, "nosuchdir/a.txt", {MBID_OK}, false,
                                 "Invalid drive,path or file"},
                      SaveAsCase{"FileOnTheWay", nullptr, "doc.txt/a.txt", {MBID_OK}, false,
                                 "Invalid drive,path or file"}),
    qvtest::RowName{});

TEST_F(SaveTest, SaveAsBoxesAreStyledAsGiven)
{
    StartWith("doc.txt", "original");
    SetText("x");
    WriteFile(Path("old.txt"), "precious");
    pmscript::AnswerFileDialog(Path("old.txt").string());
    pmscript::AnswerMessageBox(MBID_NO);
    pmscript::AnswerFileDialog(Path("nosuchdir/a.txt").string());
    pmscript::AnswerMessageBox(MBID_OK);
    Command(IDM_SAVEAS);
    Command(IDM_SAVEAS);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].title, Path("old.txt").string());
    EXPECT_EQ(Boxes()[0].style, MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE);
    EXPECT_EQ(Boxes()[1].title, "Save as");
    EXPECT_EQ(Boxes()[1].style, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
}

// Notes what the status line says each time it is painted.
class StatusPaints : public QObject {
public:
    std::vector<std::string> shown;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            char text[128] = "";
            WinQueryWindowText(hwndStatus, sizeof text, text);
            shown.emplace_back(text);
        }
        return false;
    }
};

// Over 50 MB the window is painted while the text is written, with the bytes
// written so far in the status line, and a key meanwhile is refused with an
// alarm: what is saved is the text as it was when Save was chosen.
TEST_F(SaveTest, ALargeSaveShowsItsProgressAndRefusesKeys)
{
    std::string bytes;
    for (int line = 0; bytes.size() < 50'000'000; ++line)
        bytes += "line " + std::to_string(line) + " of a large text\n";
    StartWith("large.txt", bytes);
    WaitForCursorStatus();
    StatusPaints paints;
    WidgetOf(hwndStatus)->installEventFilter(&paints);
    const int alarms = pmscript::Alarms();
    QCoreApplication::postEvent(WidgetOf(hwndMLE), new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    WidgetOf(hwndStatus)->update(); // as an expose would
    Command(IDM_SAVE);

    EXPECT_EQ(pmscript::Alarms(), alarms + 1);
    EXPECT_TRUE(ReadFile(Path("large.txt")) == bytes);
    EXPECT_TRUE(Text() == bytes);
    ASSERT_FALSE(paints.shown.empty());
    EXPECT_EQ(paints.shown.front().rfind(" Bytes written: ", 0), 0u) << paints.shown.front();
    EXPECT_LT(std::atol(paints.shown.front().c_str() + 16), static_cast<long>(bytes.size()));
    char status[64];
    std::snprintf(status, sizeof status, " Bytes written: %-10d ", static_cast<int>(bytes.size()));
    EXPECT_EQ(Status(), status);
}

} // namespace
