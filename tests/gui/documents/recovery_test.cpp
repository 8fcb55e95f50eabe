// Unsaved changes through the real program: a journal appears with the
// first change and goes with a save, New, a load or a clean exit; journals
// an ended program left are offered at start and replayed; a journal that
// cannot be written is said once.
#include "program.h"

#include "codepages.h"
#include "common/globals.h"
#include "documents/documents.h"
#include "documents/journal.h"
#include "dos/journal.h"
#include "mle/model/textdoc.h"
#include "mle/view/mlejournal.h"
#include "pmjournal.h"
#include "pmmle.h"
#include "testhooks/pmscript.h"

#include <QApplication>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Journals are looked at from outside the program: Journals counts them on disk, Type and
// WaitForWriter bring one about through the real editor, and LeaveJournal or LinkJournal plant one
// that no running document will remove. Tests that plant a journal then start the program, or call
// OfferRecovery in the running one, and compare the text with what the edits should give.
class RecoveryTest : public ProgramTest {
protected:
    fs::path Folder() const { return dir / "config/state/quorvane/recovery"; }
    int Journals() const
    {
        // A folder not created yet counts as no journals; without the check, directory_iterator
        // would throw on the missing path.
        int n = 0;
        if (fs::exists(Folder()))
            for (const auto& e : fs::directory_iterator(Folder()))
                n += e.path().extension() == ".qvj";
        return n;
    }
    void Type(const char* text)
    {
        QTest::keyClicks(QApplication::focusWidget(), text);
        Pump();
    }
    // Longer than the writer waits before it writes.
    void WaitForWriter()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        Pump();
    }
    // A journal as a program that ended would leave it: the text of file
    // (as loaded, or empty for a new document) changed by edit.
    template <class Edit>
    void LeaveJournal(const std::string& file, const std::string& text, Edit&& edit)
    {
        JOURNALHEADER header;
        // An empty file name leaves the header at its defaults, which is how a new document's
        // journal looks. Otherwise the file must already exist and hold exactly text, since
        // identity comes from the disk but hash and length from the argument.
        if (!file.empty()) {
            header.path = file;
            DosQueryFileIdentity(file.c_str(), &header.identity);
            HHASH hh = DosHashStart();
            DosHashAdd(hh, text.data(), text.size());
            header.hash = DosHashEnd(hh);
            header.length = static_cast<LONGLONG>(text.size());
        }
        mle::TextDoc doc;
        // Inserted before the recorder is attached, so the starting text does not itself count as
        // a change in the journal.
        doc.Insert(0, text.data(), static_cast<IPT>(text.size()));
        HJOURNAL hj = DosJournalOpen(Folder().string(), header);
        mle::JournalRecorder recorder(hj);
        doc.SetRecorder(&recorder);
        edit(doc);
        // The recorder writes through hj, so it is detached before the handle is closed. Closing
        // with FALSE leaves the journal on disk for the next start to find.
        doc.SetRecorder(nullptr);
        DosJournalClose(hj, FALSE);
        expected = doc.Text();
    }
    // The running program's journal under a second name: what it would
    // leave if it ended now (its own name goes with a save, New or a load).
    void LinkJournal(const char* name)
    {
        for (const auto& e : fs::directory_iterator(Folder()))
            if (e.path().extension() == ".qvj") {
                // Both names share one file, so removing the program's own name leaves the content
                // reachable under this one. The return follows at once because the link has just
                // added an entry to the folder being iterated.
                fs::create_hard_link(e.path(), Folder() / name);
                return;
            }
        FAIL() << "no journal";
    }
    static ULONGLONG Hash(const std::string& text)
    {
        HHASH hh = DosHashStart();
        DosHashAdd(hh, text.data(), text.size());
        return DosHashEnd(hh);
    }
    // The text after all of LeaveJournal's edits, which a successful recovery has to reproduce.
    std::string expected;
};

TEST_F(RecoveryTest, AJournalLivesFromTheFirstChangeToASaveNewALoadOrAnExit)
{
    WriteFile(Path("a.txt"), "first file\n");
    WriteFile(Path("b.txt"), "second file\n");
    Start({Path("a.txt").string()});
    WaitForWriter();
    EXPECT_EQ(Journals(), 0) << "nothing changed yet";

    // Each use expects 1 because the step before it removed the previous journal; a leftover would
    // make the count 2.
    auto changed = [&] {
        Type("typed");
        WaitForWriter();
        return Journals();
    };
    EXPECT_EQ(changed(), 1);
    Command(IDM_SAVE);
    EXPECT_EQ(Journals(), 0) << "after a save";

    EXPECT_EQ(changed(), 1);
    // Answers are queued before the command that raises the question, as the command does not
    // return until its message box is answered.
    pmscript::AnswerMessageBox(MBID_NO);
    Command(IDM_NEW);
    EXPECT_EQ(Journals(), 0) << "after New";

    EXPECT_EQ(changed(), 1);
    pmscript::AnswerMessageBox(MBID_NO);
    pmscript::AnswerFileDialog(Path("b.txt").string());
    Command(IDM_OPEN);
    EXPECT_EQ(Text(), "second file\n");
    EXPECT_EQ(Journals(), 0) << "after a load";

    EXPECT_EQ(changed(), 1);
    pmscript::AnswerMessageBox(MBID_NO);
    WinSendMsg(hwndClient, WM_CLOSE, nullptr, nullptr);
    EXPECT_EQ(Journals(), 0) << "after a clean exit";
}

struct RecoverCase {
    const char* name;
    bool newDocument;
    bool fileChangedSince;
    ULONG answer;
};
// GoogleTest finds this by the argument's type and prints the row's name in place of the struct's
// raw bytes.
void PrintTo(const RecoverCase& c, std::ostream* os) { *os << c.name; }

const RecoverCase kRecoverCases[] = {
    {"YesReplaysOnTheFile", false, false, MBID_YES},
    {"YesRebuildsAChangedSmallFileFromTheJournal", false, true, MBID_YES},
    {"YesReplaysANewDocument", true, false, MBID_YES},
    {"NoKeepsTheJournalAndTheText", false, false, MBID_NO},
    {"DiscardRemovesTheJournal", false, false, MBID_DISCARD},
};

class RecoverFlow : public RecoveryTest, public ::testing::WithParamInterface<RecoverCase> {};

TEST_P(RecoverFlow, EndsAsExpected)
{
    const RecoverCase& c = GetParam();
    const std::string original = "one two three\r\nfour two\n";
    WriteFile(Path("doc.txt"), original);
    LeaveJournal(c.newDocument ? "" : Path("doc.txt").string(), c.newDocument ? "" : original, [](mle::TextDoc& doc) {
        // With the file's text these edits give "tyed one 2 three\r\nfour 2\nend": the deletion
        // takes the p, and undo and redo cancel out. A new document starts empty, has no "two" to
        // replace and ends as "tyed end".
        doc.Insert(0, "typed ", 6, mle::EditKind::Typing);
        doc.Delete(2, 1);
        doc.ReplaceAll(0, doc.Length(), "two", "2", mle::SearchCase::Exact);
        doc.Undo();
        doc.Redo();
        doc.Insert(doc.Length(), "end", 3);
    });
    // Done after the journal was left, so its header still describes the earlier content and no
    // longer matches the file.
    if (c.fileChangedSince)
        WriteFile(Path("doc.txt"), "another program wrote this\n");
    pmscript::AnswerMessageBox(c.answer);
    Start();
    // An assertion rather than an expectation, because the next line indexes the first box.
    ASSERT_EQ(pmscript::MessageBoxes().size(), 1u);
    const std::string asked = pmscript::MessageBoxes()[0].text;
    // A find result of 0 means the message begins with this text; what follows " from " is not
    // compared.
    EXPECT_EQ(asked.find("Unsaved changes to " + (c.newDocument ? std::string("Untitled") : Path("doc.txt").string()) +
                         " from "),
              0u)
        << asked;
    EXPECT_NE(asked.find(" were found. Recover them?"), std::string::npos) << asked;
    EXPECT_NE(asked.find(Folder().string()), std::string::npos) << "names the folder: " << asked;
    if (c.answer == MBID_YES) {
        EXPECT_EQ(Text(), expected);
        EXPECT_EQ(Title(), c.newDocument ? "Untitled" : Path("doc.txt").string());
        EXPECT_TRUE(fModified);
        EXPECT_EQ(Journals(), 1) << "kept until saved or discarded";
        // Changes after the recovery go on in the same journal.
        Type("!");
        pmscript::AnswerMessageBox(MBID_NO);
        WinSendMsg(hwndClient, WM_CLOSE, nullptr, nullptr);
        EXPECT_EQ(Journals(), 0);
    } else {
        EXPECT_EQ(Text(), "");
        EXPECT_FALSE(fModified);
        // Both answers leave the editor empty and unmodified; they differ only on disk, where No
        // keeps the journal for another time and Discard deletes it.
        EXPECT_EQ(Journals(), c.answer == MBID_NO ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoverFlow, ::testing::ValuesIn(kRecoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecoveryTest, AChangedFileWhoseTextTheJournalDoesNotHoldOffersTheInsertedText)
{
    const std::string original = "a text too large to copy, in spirit\n";
    WriteFile(Path("big.txt"), original);
    JOURNALHEADER header;
    header.path = Path("big.txt").string();
    DosQueryFileIdentity(header.path.c_str(), &header.identity);
    header.length = static_cast<LONGLONG>(original.size());
    HJOURNAL hj = DosJournalOpen(Folder().string(), header);
    // The journal gets the file's length but none of its bytes, as the callback supplies nothing.
    // Once the file is rewritten below, there is no base text left to replay the changes on.
    dosimpl::JournalStart(hj, false, header.length, [](auto&&) {});
    dosimpl::JournalInsert(hj, 0, "alpha ", 6);
    dosimpl::JournalDelete(hj, 10, 3);
    dosimpl::JournalInsert(hj, 20, "beta", 4);
    DosJournalClose(hj, FALSE);
    WriteFile(Path("big.txt"), "another program wrote this\n");

    pmscript::AnswerMessageBox(MBID_YES); // recover
    pmscript::AnswerMessageBox(MBID_YES); // save what the changes inserted
    Start();
    ASSERT_EQ(pmscript::MessageBoxes().size(), 2u);
    EXPECT_EQ(pmscript::MessageBoxes()[1].text.find(Path("big.txt").string() + " has changed since"), 0u)
        << pmscript::MessageBoxes()[1].text;
    // Only inserted text can be rescued: "alpha " and "beta" are joined in journal order, and the
    // deletion between them adds nothing. It goes to a separate file beside the original, so the
    // other program's text survives.
    EXPECT_EQ(ReadFile(Path("big.txt.recovered")), "alpha beta");
    EXPECT_EQ(ReadFile(Path("big.txt")), "another program wrote this\n");
    EXPECT_EQ(Journals(), 0) << "what could be saved is saved";
}

TEST_F(RecoveryTest, AJournalLeftBetweenACompletedSaveAndItsRemovalIsNotOffered)
{
    WriteFile(Path("doc.txt"), "old text\n");
    Start({Path("doc.txt").string()});
    Type("new ");
    WaitForWriter();
    // Linked before the save, which removes the journal's own name; the one journal counted
    // afterwards is this link.
    LinkJournal("ended-after-save.qvj");
    Command(IDM_SAVE);
    ASSERT_EQ(ReadFile(Path("doc.txt")), "new old text\n");
    ASSERT_EQ(Journals(), 1);

    // Stands in for the next start. The file already holds what the journal would rebuild, so the
    // journal is removed without a question.
    OfferRecovery(hwndFrame);
    // The streamed part is evaluated only when the check fails, and then there is a box to index.
    EXPECT_TRUE(pmscript::MessageBoxes().empty()) << pmscript::MessageBoxes()[0].text;
    EXPECT_EQ(Journals(), 0);
}

// A journal that holds no copy of its file (a large one), ended around a
// save: the file then holds the old text, the saved one, or something else.
struct AroundSaveCase {
    const char* name;
    bool changesAfterSave; // the save failed, and editing went on
    enum { Old, Saved, Other } file;
    bool offered;
    // Null in the row where nothing is offered; the test reads it only when offered is true.
    const char* recovered; // after Yes
};
void PrintTo(const AroundSaveCase& c, std::ostream* os) { *os << c.name; }

const AroundSaveCase kAroundSaveCases[] = {
    {"SavedFileIsNotOffered", false, AroundSaveCase::Saved, false, nullptr},
    {"OldFileReplaysEveryChange", false, AroundSaveCase::Old, true, "alpha one two three\n"},
    {"SavedFileReplaysTheChangesAfterTheSave", true, AroundSaveCase::Saved, true, "alpha one two three\nbeta"},
    {"OldFileWithChangesAfterTheSave", true, AroundSaveCase::Old, true, "alpha one two three\nbeta"},
};

class AroundSave : public RecoveryTest, public ::testing::WithParamInterface<AroundSaveCase> {};

TEST_P(AroundSave, RecoversWhatTheProgramHad)
{
    const AroundSaveCase& c = GetParam();
    const std::string original = "one two three\n";
    const std::string saved = "alpha " + original;
    WriteFile(Path("big.txt"), original);
    JOURNALHEADER header;
    header.path = Path("big.txt").string();
    DosQueryFileIdentity(header.path.c_str(), &header.identity);
    header.hash = Hash(original);
    header.length = static_cast<LONGLONG>(original.size());
    HJOURNAL hj = DosJournalOpen(Folder().string(), header);
    dosimpl::JournalStart(hj, false, header.length, [](auto&&) {});
    dosimpl::JournalInsert(hj, 0, "alpha ", 6);
    // Notes the hash and length of the text about to be written, so recovery can tell an old file
    // from a saved one. Here the original is 14 bytes and the saved text 20.
    ASSERT_EQ(DosJournalSaving(hj, header.path, Hash(saved), static_cast<LONGLONG>(saved.size())), NO_ERROR);
    // Offset 20 is the end of the saved text. If the file was saved, only this insertion is still
    // to be replayed; if it is old, "alpha " has to be replayed first.
    if (c.changesAfterSave)
        dosimpl::JournalInsert(hj, static_cast<IPT>(saved.size()), "beta", 4);
    DosJournalClose(hj, FALSE);
    if (c.file != AroundSaveCase::Old)
        WriteFile(Path("big.txt"), c.file == AroundSaveCase::Saved ? saved : "another program wrote this\n");

    pmscript::AnswerMessageBox(MBID_YES);
    Start();
    ASSERT_EQ(pmscript::MessageBoxes().size(), c.offered ? 1u : 0u);
    if (c.offered) {
        EXPECT_EQ(Text(), c.recovered);
        EXPECT_TRUE(fModified);
    } else {
        EXPECT_EQ(Text(), "");
        EXPECT_EQ(Journals(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Recovery, AroundSave, ::testing::ValuesIn(kAroundSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes stay as they are; a save writes them unchanged, and the document
// shows them in the encoding chosen last.
TEST_F(RecoveryTest, TheEncodingChosenLastIsRecovered)
{
    const codepage::Page& chosen = codepage::Pages()[1];
    // With UTF-8 as the chosen page, the later checks would pass even if the choice were never
    // recovered.
    ASSERT_NE(chosen.number, codepage::kUtf8);
    bool started = false;
    for (const bool beforeTyping : {false, true}) {
        SCOPED_TRACE(beforeTyping ? "chosen before the first change" : "chosen after changes");
        WriteFile(Path("doc.txt"), "caf\xc3\xa9\n");
        // The program is started once; the second round loads the file into the running one.
        if (!started)
            Start({Path("doc.txt").string()});
        else
            LoadFile(Path("doc.txt").string().c_str());
        started = true;
        // Checked in both rounds, since the first one ends with the document in the other encoding
        // and the load has to bring UTF-8 back.
        ASSERT_EQ(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYCODEPAGE, nullptr, nullptr)), codepage::kUtf8);
        // Before the first change there is no journal to note the choice in, so it must be carried
        // into the one that typing starts. Chosen later, it has to be added to a journal already
        // begun.
        if (beforeTyping)
            Command(IDM_ENCODING_FIRST + 1);
        Type("x");
        if (!beforeTyping)
            Command(IDM_ENCODING_FIRST + 1);
        WaitForWriter();
        LinkJournal("ended.qvj");
        pmscript::AnswerMessageBox(MBID_NO); // New: do not save
        Command(IDM_NEW);
        ASSERT_EQ(Journals(), 1);

        pmscript::AnswerMessageBox(MBID_YES);
        OfferRecovery(hwndFrame);
        EXPECT_EQ(Text(), "xcaf\xc3\xa9\n");
        EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYCODEPAGE, nullptr, nullptr)), chosen.number);
        // The save also removes the recovered journal. If ended.qvj were still there,
        // create_hard_link would throw in the second round.
        Command(IDM_SAVE);
        EXPECT_EQ(ReadFile(Path("doc.txt")), "xcaf\xc3\xa9\n");
        pmscript::ClearMessageBoxes();
    }
}

TEST_F(RecoveryTest, AJournalThatCannotBeWrittenIsSaidOnceInTheStatusLine)
{
    fs::create_directories(dir / "config/state");
    // A plain file in the middle of the path makes creating the folder fail with "Not a
    // directory", for root as well, which a permission change would not ensure.
    WriteFile(dir / "config/state/quorvane", "a file where the folder should be");
    Start();
    Type("abc");
    WaitForWriter();
    WinSendMsg(hwndClient, WM_TIMER, MPFROMSHORT(1), nullptr); // the status line's tick, which tests stop
    EXPECT_EQ(Status(), "Unsaved changes are not being kept for recovery: Not a directory");
    // Typed after the failure was reported, to show that the document still takes changes without
    // a working journal.
    Type("d");
    EXPECT_EQ(Text(), "abcd") << "editing goes on";
}

} // namespace
