// The Open dialog and files dropped onto the text, through the edit
// control's subclass and through Qt's drop events.
#include "program.h"

#include "documents/documents.h"
#include "common/globals.h"

#include "pmdrag.h"
#include "pmfiledlg.h"
#include "pmmle.h"
#include "testhooks/pmscript.h"
#include "qt/dragbridge.h"
#include "qt/windowinternals.h"
#include "rows.h"

#include <QDropEvent>
#include <QTest>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <optional>

namespace {

using qvtest::PrintTo;

// Stands between the subclass and the edit control's own procedure and
// counts the drag messages that reach the latter.
int dragOversPassed = 0;
int dropsPassed = 0;
// The procedure found in the window word before RecordingOwnProc took its place. StartWatched sets
// it, and it is null until then.
PFNWP ownProc = nullptr;
// Passes every message on unchanged and returns the own procedure's answer, so the control behaves
// as it would unwatched. Each comparison adds 1 on a match and 0 otherwise.
MRESULT RecordingOwnProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    dragOversPassed += msg == DM_DRAGOVER;
    dropsPassed += msg == DM_DROP;
    return ownProc(hwnd, msg, mp1, mp2);
}

// Runs the program with the recording procedure in place and sends it drag messages built from
// plain string pairs.
class DropTest : public ProgramTest {
protected:
    // Start comes first because it makes the window behind hwndMLE. The old pointer must be read
    // before the new one is stored: the other way round, RecordingOwnProc would call itself
    // without end.
    void StartWatched(const std::vector<std::string>& args = {})
    {
        Start(args);
        ownProc = reinterpret_cast<PFNWP>(WinQueryWindowPtr(hwndMLE, QWL_USER));
        WinSetWindowPtr(hwndMLE, QWL_USER, reinterpret_cast<PVOID>(RecordingOwnProc));
        // The counters are globals that outlive a test, so they are set to zero here, after
        // start-up, and count only what the test itself sends.
        dragOversPassed = dropsPassed = 0;
    }
    // Each item is a pair of container name and source name. WinSendMsg returns only when the
    // message has been handled, so the drag record can be freed right after it. Pump then runs
    // whatever the message posted, and the caller can check text and title at once.
    ULONG Send(ULONG msg, const std::vector<std::pair<std::string, std::string>>& items)
    {
        PDRAGINFO info = DrgMakeDraginfo(items);
        ULONG result = LONGFROMMR(WinSendMsg(hwndMLE, msg, info, nullptr));
        DrgFreeDraginfo(info);
        Pump();
        return result;
    }
    // Ends in a slash because container and source names are joined with no separator between
    // them.
    std::string Folder() const { return dir.string() + "/"; }
};

// DM_DRAGOVER's answer: the drop indicator (DOR_*) and the operation (DO_*).
ULONG DragAnswer(USHORT indicator, USHORT operation)
{
    // The indicator goes in the low 16 bits and the operation in the high 16, giving a number that
    // can be compared with what Send returns.
    return ULONG(LONGFROMMR(MRFROM2SHORT(indicator, operation)));
}

// None of the named files exists, so the answer can depend only on the number of items. The
// subclass answers by itself: neither message reaches the own procedure.
TEST_F(DropTest, DragOverTakesOneItemAndNeverMore)
{
    StartWatched();
    EXPECT_EQ(Send(DM_DRAGOVER, {{Folder(), "a.txt"}}), DragAnswer(DOR_DROP, DO_UNKNOWN));
    EXPECT_EQ(Send(DM_DRAGOVER, {{Folder(), "a"}, {Folder(), "b"}, {Folder(), "c"}}), DragAnswer(DOR_NEVERDROP, DO_UNKNOWN));
    EXPECT_EQ(dragOversPassed, 0);
}

struct DropCase {
    const char* name;
    bool modified;
    // Buttons pressed in the message boxes, in order. The length of the list is also the number of
    // boxes expected.
    std::vector<ULONG> answers;
    // Whether the dropped file replaces the text; if not, text and title stay as they were.
    bool loads;
    // Whether doc.txt receives the edited text before the new file is loaded.
    bool saves;
};

class Drop : public DropTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drop, LoadsAndSavesAsTheAnswerSays)
{
    const DropCase& c = GetParam();
    WriteFile(Path("doc.txt"), "current file");
    // The CR LF must come back from Text() unchanged, which shows that loading keeps the line
    // ends.
    WriteFile(Path("dropped.txt"), "dropped\r\nfile");
    StartWatched({Path("doc.txt").string()});
    if (c.modified)
        SetText("edited");
    // Queued before the drop, since the question is asked and answered while Send is still
    // running.
    for (ULONG a : c.answers)
        pmscript::AnswerMessageBox(a);

    ULONG result = Send(DM_DROP, {{Folder(), "dropped.txt"}});

    std::string before = c.modified ? "edited" : "current file";
    EXPECT_EQ(Text(), c.loads ? "dropped\r\nfile" : before);
    EXPECT_EQ(Title(), Path(c.loads ? "dropped.txt" : "doc.txt").string());
    EXPECT_EQ(ReadFile(Path("doc.txt")), c.saves ? "edited" : "current file");
    // A drop that loads is passed on to the own procedure exactly once; a cancelled one must not
    // reach it and is answered with 0.
    EXPECT_EQ(dropsPassed, c.loads ? 1 : 0);
    if (!c.loads) {
        EXPECT_EQ(result, 0u);
    }
    // An ASSERT, because the first box is indexed below and must exist.
    ASSERT_EQ(pmscript::MessageBoxes().size(), c.answers.size());
    if (!c.answers.empty()) {
        const auto& box = pmscript::MessageBoxes()[0];
        EXPECT_EQ(box.text, "Save File ?");
        EXPECT_EQ(box.title, "File was changed");
        EXPECT_EQ(box.style, MB_YESNOCANCEL | MB_ICONQUESTION | MB_MOVEABLE);
        EXPECT_EQ(box.owner, hwndMLE);
    }
}

// ChangedYes, for example: the text is "edited", Yes writes that to doc.txt, then dropped.txt is
// loaded and the drop is passed on once. ChangedCancel leaves text, title and doc.txt alone.
INSTANTIATE_TEST_SUITE_P(Cases, Drop,
                         ::testing::Values(DropCase{"Unchanged", false, {}, true, false},
                                           DropCase{"ChangedYes", true, {MBID_YES}, true, true},
                                           DropCase{"ChangedNo", true, {MBID_NO}, true, false},
                                           DropCase{"ChangedCancel", true, {MBID_CANCEL}, false, false}),
                         qvtest::RowName{});

TEST_F(DropTest, TheFirstOfSeveralItemsIsLoaded)
{
    WriteFile(Path("one.txt"), "one");
    WriteFile(Path("two.txt"), "two");
    StartWatched();
    // The file three.txt was never written, and the drop must still succeed: only the first item
    // counts.
    Send(DM_DROP, {{Folder(), "one.txt"}, {Folder(), "two.txt"}, {Folder(), "three.txt"}});
    EXPECT_EQ(Text(), "one");
    EXPECT_EQ(Title(), Path("one.txt").string());
}

// Names are joined as they come: no separator is added, and paths longer
// than 100 bytes work.
TEST_F(DropTest, ContainerAndSourceAreJoinedAsTheyAre)
{
    std::string longDir = std::string(150, 'd');
    std::filesystem::create_directory(Path(longDir));
    WriteFile(Path(longDir) / "a.txt", "deep");
    // A sibling of the directory whose name is the directory's name with "a.txt" directly after
    // it, 155 bytes in all.
    WriteFile(Path(longDir + "a.txt"), "beside");
    StartWatched();

    Send(DM_DROP, {{Path(longDir).string() + "/", "a.txt"}});
    EXPECT_EQ(Text(), "deep");
    EXPECT_EQ(Title(), (Path(longDir) / "a.txt").string());

    // The same container without its slash: the joined path now names the sibling, not the file
    // inside the directory. An added separator would load "deep" again.
    Send(DM_DROP, {{Path(longDir).string(), "a.txt"}});
    EXPECT_EQ(Text(), "beside");
}

TEST_F(DropTest, AFolderOrAMissingFileLeavesTheText)
{
    std::filesystem::create_directory(Path("folder"));
    WriteFile(Path("doc.txt"), "current file");
    StartWatched({Path("doc.txt").string()});
    Send(DM_DROP, {{Folder(), "folder"}});
    Send(DM_DROP, {{Folder(), "missing.txt"}});
    EXPECT_EQ(Text(), "current file");
    EXPECT_EQ(Title(), Path("doc.txt").string());
}

TEST_F(DropTest, APathTooLongForThePathBuffersIsNotCut)
{
    WriteFile(Path("doc.txt"), "current file");
    StartWatched({Path("doc.txt").string()});
    // The 300-byte component alone exceeds the 259 bytes a path record can hold. The drop is
    // answered with 0 and stops before the own procedure.
    EXPECT_EQ(Send(DM_DROP, {{Folder() + std::string(300, 'x') + "/", "a.txt"}}), 0u);
    EXPECT_EQ(Text(), "current file");
    EXPECT_EQ(dropsPassed, 0);
}

// A plain TEST: the drag record functions are used here without starting the program.
TEST(DragInfo, NamesAreCopiedWithinTheBufferAndHandlesDieWithTheRecord)
{
    PDRAGINFO info = DrgMakeDraginfo({{"/home/u/", "notes.txt"}});
    ASSERT_TRUE(DrgAccessDraginfo(info));
    EXPECT_EQ(info->cditem, 1);
    PDRAGITEM item = DrgQueryDragitemPtr(info, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(DrgQueryDragitemPtr(info, 1), nullptr);

    // Filled with question marks so that a missing terminator would show. Six bytes hold five
    // characters and the NUL, so "notes.txt" is cut to "notes" and the return value is 5.
    char buf[6] = "?????";
    EXPECT_EQ(DrgQueryStrName(item->hstrSourceName, sizeof buf, buf), 5u);
    EXPECT_STREQ(buf, "notes");
    // The length query reports the full 9 characters, by which a caller can tell that a copy into
    // a small buffer was cut.
    EXPECT_EQ(DrgQueryStrNameLen(item->hstrSourceName), 9u);
    EXPECT_EQ(DrgQueryStrName(item->hstrContainerName, sizeof buf, buf), 5u);
    EXPECT_STREQ(buf, "/home");

    // The handle is copied out first, because the item belongs to the record and must not be read
    // once that is freed.
    HSTR gone = item->hstrSourceName;
    EXPECT_TRUE(DrgFreeDraginfo(info));
    EXPECT_FALSE(DrgAccessDraginfo(info));
    // A dead handle gives length 0 and an empty string, replacing the "/home" left in the buffer
    // by the last copy.
    EXPECT_EQ(DrgQueryStrName(gone, sizeof buf, buf), 0u);
    EXPECT_STREQ(buf, "");
}

// ---- Qt's drop events --------------------------------------------------------------

QMimeData* Urls(const QList<QUrl>& urls)
{
    // Made without a parent, so the caller owns it. The drop events only point to it, and it has
    // to outlive them.
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

TEST_F(DropTest, TheBridgeOffersOnlyLocalFiles)
{
    WriteFile(Path("a.txt"), "A");
    WriteFile(Path("b.txt"), "B");
    StartWatched();
    QUrl a = QUrl::fromLocalFile(QString::fromStdString(Path("a.txt").string()));
    QUrl b = QUrl::fromLocalFile(QString::fromStdString(Path("b.txt").string()));
    QUrl web("https://example.org/c.txt");

    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool taken;
    } cases[] = {
        {"one local file", {a}, true},
        {"a local file and a web address", {a, web}, true},
        {"two local files", {a, b}, false},
        {"only a web address", {web}, false},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QMimeData> mime(Urls(c.urls));
        // A new event for each case, since acceptance and drop action are stored in the event.
        // Both copy and move are offered, so the bridge has to choose the copy itself.
        QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        EXPECT_EQ(DeliverDragOver(hwndMLE, &move), c.taken) << c.name;
        EXPECT_EQ(move.isAccepted(), c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(move.dropAction(), Qt::CopyAction) << "a move could delete the dropped file";
        }
    }

    // The web address comes first this time: the bridge has to pass over it and hand on the local
    // file behind it.
    std::unique_ptr<QMimeData> mime(Urls({web, b}));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    DeliverDrop(hwndMLE, &drop);
    EXPECT_TRUE(drop.isAccepted());
    Pump();
    EXPECT_EQ(Text(), "B");
    EXPECT_EQ(Title(), Path("b.txt").string());
    EXPECT_EQ(dropsPassed, 1);
}

TEST_F(DropTest, TheBridgeKeepsNameBytesThatAreNotValidText)
{
    // The bytes FF and FE never occur in UTF-8, so this name cannot go through a QString and come
    // back the same.
    std::string name = "\xff\xfe name.txt";
    WriteFile(Path(name), "odd");
    StartWatched();
    // The URL is therefore put together already percent-encoded, from raw bytes. Slashes are left
    // out of the encoding so that the path keeps its parts.
    QUrl url("file://" + QString::fromLatin1(QByteArray::fromStdString(dir.string() + "/").toPercentEncoding("/") +
                                             "%FF%FE%20name.txt"));
    std::unique_ptr<QMimeData> mime(Urls({url}));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    DeliverDrop(hwndMLE, &drop);
    Pump();
    EXPECT_EQ(Text(), "odd");
    EXPECT_EQ(Title(), Path(name).string());
}

TEST_F(DropTest, TheBridgeRefusesASourceThatOffersOnlyAMove)
{
    WriteFile(Path("a.txt"), "A");
    StartWatched();
    std::unique_ptr<QMimeData> mime(Urls({QUrl::fromLocalFile(QString::fromStdString(Path("a.txt").string()))}));
    // With copy not among the offered actions there is nothing the bridge may accept.
    QDragMoveEvent move(QPoint(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(DeliverDragOver(hwndMLE, &move));
}

// ---- The Open dialog ----------------------------------------------------------------

TEST_F(DropTest, OpenLoadsTheChosenFile)
{
    // Six letters, a NUL and the byte FF. The length 8 has to be given, or the string would end at
    // the NUL.
    WriteFile(Path("chosen.txt"), std::string("chosen\x00\xff", 8));
    Start();
    pmscript::AnswerFileDialog(Path("chosen.txt").string());
    Command(IDM_OPEN);
    ASSERT_EQ(pmscript::FileDialogs().size(), 1u);
    EXPECT_EQ(pmscript::FileDialogs()[0].flags, FDS_OPEN_DIALOG);
    EXPECT_EQ(pmscript::FileDialogs()[0].suggested, "");
    EXPECT_EQ(Text(), std::string("chosen\x00\xff", 8));
    EXPECT_EQ(Title(), Path("chosen.txt").string());
}

// Open empties the editor while its dialog is up; when no file is loaded
// the document comes back as it was, so the next Save cannot write an
// emptied text over the file. The keys are pressed in the text, as a user does.
class OpenTest : public DropTest {
protected:
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(WidgetOf(hwndMLE), key, modifiers);
        Pump();
    }
    void Type(const char* text)
    {
        QTest::keyClicks(WidgetOf(hwndMLE), text);
        Pump();
    }
    // Asks for one end of the selection, chosen by an MLFQS_ value; anchor and cursor are read
    // separately, so its direction can be checked.
    LONG Sel(USHORT which) { return LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYSEL, MPFROMSHORT(which), nullptr)); }
    LONG FirstChar() { return LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYFIRSTCHAR, nullptr, nullptr)); }
};

std::string Lines(int count, const char* end)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + end;
    return text;
}

TEST_F(OpenTest, CancelThenTypingAndCtrlSKeepTheFilesText)
{
    const std::string old = Lines(800, "\r\n");
    WriteFile(Path("doc.txt"), old);
    Start({Path("doc.txt").string()});
    // Puts the cursor at the end of the text. The cancelled Open must bring it back there, or
    // "hello" would not land behind the last line.
    Press(Qt::Key_End, Qt::ControlModifier);
    pmscript::AnswerFileDialog(std::nullopt);
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(pmscript::FileDialogs().size(), 1u);
    EXPECT_TRUE(pmscript::MessageBoxes().empty()) << "nothing was changed: no question";
    EXPECT_EQ(Text(), old);
    EXPECT_EQ(Title(), Path("doc.txt").string());
    EXPECT_EQ(fModified, 0u);

    Type("hello");
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(Path("doc.txt")), old + "hello");
    // One undo takes back all five typed letters. The second finds nothing more to undo, so
    // neither the emptying nor the restoring has become a step of its own.
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), old);
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), old) << "nothing before the load can be undone";
}

// Every way an Open can end without a file: the changed text, its undo
// history, selection, scroll position, code page and modified flag come
// back, and the document keeps its file and its HTML origin.
struct NoFileCase {
    const char* name;
    std::optional<std::string> answer; // relative to the test's folder; nullopt cancels
    const char* status;                // what the status line starts with, if anything
};

class OpenWithoutAFile : public OpenTest, public ::testing::WithParamInterface<NoFileCase> {};

TEST_P(OpenWithoutAFile, GivesTheDocumentBackAsItWas)
{
    const NoFileCase& c = GetParam();
    // Read in code page 850, not in what New or a load would pick.
    const std::string page = "<p>caf\x82</p>\n" + Lines(300, "\n");
    WriteFile(Path("page.htm"), page);
    Start({"--encoding", "IBM850", Path("page.htm").string()});
    // The text as converted from the page, which differs from the bytes in page.htm.
    const std::string loaded = Text();
    ASSERT_EQ(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYCODEPAGE, nullptr, nullptr)), MLE_CP_850);
    Type("new ");
    const std::string edited = Text();
    WinSendMsg(hwndMLE, MLM_SETFIRSTCHAR, MPFROMLONG(loaded.size() / 2), nullptr);
    // The anchor lies behind the cursor, at +12 against +5, so a selection restored with its ends
    // swapped would be noticed.
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(loaded.size() / 2 + 12), MPFROMLONG(loaded.size() / 2 + 5));
    // Read back instead of assumed, since the control may settle on another first character than
    // the one asked for.
    const LONG firstChar = FirstChar();

    pmscript::AnswerMessageBox(MBID_NO); // the changes are not saved first
    // A relative answer becomes a full path in the test's folder; "." becomes the folder itself.
    // An outer nullopt presses Cancel.
    pmscript::AnswerFileDialog(c.answer ? std::optional(Path(*c.answer).string()) : std::nullopt);
    Command(IDM_OPEN);

    EXPECT_EQ(Text(), edited);
    EXPECT_EQ(Title(), Path("page.htm").string());
    EXPECT_EQ(fModified, 1u);
    EXPECT_EQ(Sel(MLFQS_ANCHORSEL), LONG(loaded.size() / 2 + 12));
    EXPECT_EQ(Sel(MLFQS_CURSORSEL), LONG(loaded.size() / 2 + 5));
    EXPECT_EQ(FirstChar(), firstChar);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYCODEPAGE, nullptr, nullptr)), MLE_CP_850);
    if (c.status) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the status line is free to vary.
        EXPECT_EQ(Status().rfind(c.status, 0), 0u) << Status();
    }
    Command(IDM_UNDO);
    EXPECT_EQ(Text(), loaded) << "the typing is undone";

    // Still the converted page's document: Save asks before it replaces the page.
    pmscript::AnswerMessageBox(MBID_NO);
    Command(IDM_SAVE);
    // The first box is Open's question about the changes, the second is Save's question about the
    // converted page.
    ASSERT_EQ(pmscript::MessageBoxes().size(), 2u);
    EXPECT_NE(pmscript::MessageBoxes()[1].text.find("converted from HTML"), std::string::npos);
    EXPECT_EQ(ReadFile(Path("page.htm")), page);
}

INSTANTIATE_TEST_SUITE_P(Ways, OpenWithoutAFile,
                         ::testing::Values(NoFileCase{"Cancelled", std::nullopt, nullptr},
                                           NoFileCase{"AMissingFile", "missing.txt", " Cannot open "},
                                           NoFileCase{"AFolder", ".", " Cannot open "}),
                         qvtest::RowName{});

// An empty file chosen is a document of its own: nothing comes back.
TEST_F(OpenTest, AnEmptyFileChosenReplacesTheText)
{
    WriteFile(Path("doc.txt"), "text");
    WriteFile(Path("empty.txt"), "");
    Start({Path("doc.txt").string()});
    // No message box answer is queued, as the text is unmodified and Open has nothing to ask.
    pmscript::AnswerFileDialog(Path("empty.txt").string());
    Command(IDM_OPEN);
    EXPECT_EQ(Text(), "");
    // The title tells the two outcomes apart from a blank editor: an empty file was loaded, not
    // merely the old text cleared.
    EXPECT_EQ(Title(), Path("empty.txt").string());
    Command(IDM_UNDO);
    EXPECT_EQ(Text(), "");
}

// ---- A fresh undo history for every new document ------------------------------------

enum class NewDocument { StartUp, Open, Drop, New };

struct FreshHistoryCase {
    const char* name;
    NewDocument how;
    const char* text; // the new document's text
    const char* title; // its title, relative to the test's directory or "Untitled"
};

class FreshUndoHistory : public DropTest, public ::testing::WithParamInterface<FreshHistoryCase> {};

// Undo must never bring back the previous document's text (nor the emptying
// before a load) under the new document's title, where Save would write it.
TEST_P(FreshUndoHistory, NothingBeforeTheNewDocumentCanBeUndone)
{
    const FreshHistoryCase& c = GetParam();
    WriteFile(Path("a.txt"), "file A");
    WriteFile(Path("b.txt"), "file B");
    Start({Path("a.txt").string()});
    // At start-up the loaded file is itself the new document, so nothing is edited and no question
    // comes.
    if (c.how != NewDocument::StartUp) {
        SetText("A edited");
        pmscript::AnswerMessageBox(MBID_NO); // do not save A
    }
    switch (c.how) {
    case NewDocument::StartUp: break;
    case NewDocument::Open:
        pmscript::AnswerFileDialog(Path("b.txt").string());
        Command(IDM_OPEN);
        break;
    case NewDocument::Drop: Send(DM_DROP, {{Folder(), "b.txt"}}); break;
    case NewDocument::New: Command(IDM_NEW); break;
    }
    const std::string title = std::string(c.title) == "Untitled" ? "Untitled" : Path(c.title).string();
    // Checked before any undo, so that the loop starts from a document that really was replaced.
    ASSERT_EQ(Text(), c.text);
    ASSERT_EQ(Title(), title);

    // Several undos, because an older step could lie beneath the first one.
    for (int undo = 1; undo <= 4; ++undo) {
        Command(IDM_UNDO);
        EXPECT_EQ(Text(), c.text) << "after undo " << undo;
    }
    EXPECT_EQ(Title(), title);
    EXPECT_EQ(ReadFile(Path("a.txt")), "file A");
}

INSTANTIATE_TEST_SUITE_P(Ways, FreshUndoHistory,
                         ::testing::Values(FreshHistoryCase{"StartUp", NewDocument::StartUp, "file A", "a.txt"},
                                           FreshHistoryCase{"Open", NewDocument::Open, "file B", "b.txt"},
                                           FreshHistoryCase{"Drop", NewDocument::Drop, "file B", "b.txt"},
                                           FreshHistoryCase{"New", NewDocument::New, "", "Untitled"}),
                         qvtest::RowName{});

// Calls WinFileDlg directly to see the fields it fills in, which the Open command does not show.
TEST_F(DropTest, AChosenPathTooLongForTheRecordCancels)
{
    Start();
    FILEDLG fdg{};
    fdg.cbSize = sizeof fdg;
    fdg.fl = FDS_OPEN_DIALOG;
    pmscript::AnswerFileDialog("/" + std::string(300, 'x'));
    // The call itself succeeds. The refusal is reported in the record, as a cancel with an error
    // code giving the reason.
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, hwndClient, &fdg), NULLHANDLE);
    EXPECT_EQ(fdg.lReturn, DID_CANCEL);
    EXPECT_EQ(fdg.lSRC, FDS_ERR_PATH_TOO_LONG);
}

} // namespace
