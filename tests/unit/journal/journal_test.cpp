// Journals: what a text's changes record replays to the same text, a tail
// cut or damaged anywhere loses only its last change, a journal held by a
// running program is never taken, and nobody else can read one.
#include "mle/model/textdoc.h"
#include "mle/view/mlejournal.h"
#include "pmjournal.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

namespace {

// The same length goes into the identity and the header. Hash and time are arbitrary values that a
// test below expects to read back unchanged.
JOURNALHEADER FileHeader(const std::string& path, LONGLONG length)
{
    JOURNALHEADER h;
    h.path = path;
    h.codePage = 1208;
    h.identity = {1, 2, length, 123456789, FALSE};
    h.hash = 0x1234;
    h.length = length;
    return h;
}

// A text whose changes go into a journal in folder.
struct RecordedDoc {
    // The start text goes in before the recorder is set, so it is not recorded as a change but
    // serves as the base. Clearing the history keeps a later Undo from taking it out again.
    RecordedDoc(const std::string& folder, const std::string& start, const std::string& path = "/some/file.txt")
    {
        doc.Insert(0, start.data(), static_cast<IPT>(start.size()));
        doc.History().Clear();
        journal = DosJournalOpen(folder, FileHeader(path, static_cast<LONGLONG>(start.size())));
        recorder = std::make_unique<mle::JournalRecorder>(journal);
        doc.SetRecorder(recorder.get());
    }
    // Written out and let go, as by a program that ended.
    void Leave()
    {
        // Detached before the journal is closed, so that a later change to the document is not
        // sent to a closed journal.
        doc.SetRecorder(nullptr);
        DosJournalClose(journal, FALSE);
        journal = nullptr;
    }
    ~RecordedDoc()
    {
        // Still open means that the test did not call Leave, and TRUE removes the file. After
        // Leave the pointer is null and the file stays for the test to take.
        if (journal)
            DosJournalClose(journal, TRUE);
    }
    mle::TextDoc doc;
    HJOURNAL journal;
    std::unique_ptr<mle::JournalRecorder> recorder;
};

// The text a journal rebuilds from its base.
std::string Replayed(const JOURNALCONTENTS& contents, std::size_t records)
{
    // Records are applied oldest first, since the positions in each refer to the text left by the
    // one before.
    std::string text = contents.base;
    for (std::size_t i = 0; i < records; ++i)
        DosJournalApply(contents.records[i], &text);
    return text;
}

// Closes with FALSE, so the journal file is still there afterwards. The checks are EXPECT and not
// ASSERT because ASSERT can only be used in functions that return void.
std::string TakeAndReplay(const std::string& path)
{
    HJOURNAL hj = nullptr;
    JOURNALCONTENTS contents;
    EXPECT_EQ(DosJournalTake(path.c_str(), &hj, &contents), NO_ERROR);
    DosJournalClose(hj, FALSE);
    EXPECT_TRUE(contents.hasBase);
    return Replayed(contents, contents.records.size());
}

std::string OnlyJournal(const std::string& folder)
{
    const std::vector<std::string> left = DosJournalsLeft(folder);
    EXPECT_EQ(left.size(), 1u);
    // An empty path lets the caller fail in its own checks instead of reading past an empty list.
    return left.empty() ? std::string() : left[0];
}

TEST(Journal, RandomEditsUndoRedoAndReplaceAllReplayToTheSameText)
{
    TempDir dir;
    const std::string folder = dir / "recovery";
    std::mt19937 rng(7);
    std::string start;
    // Eight bytes to choose from, with a zero byte and a lone 0xE9 among them, so the base has to
    // be kept byte for byte and not as a C string or as valid UTF-8.
    for (int i = 0; i < 3000; ++i)
        start.push_back("ab\r\n\x00\xe9xy"[rng() % 8]);
    RecordedDoc d(folder, start);
    for (int step = 0; step < 2000; ++step) {
        const IPT length = d.doc.Length();
        // From 0 to length inclusive, so that inserting at the very end happens too.
        const IPT pos = length ? static_cast<IPT>(rng() % (length + 1)) : 0;
        switch (rng() % 8) {
        case 0:
        case 1: { // typing: one character after another
            const char c = "xyz\n"[rng() % 4];
            d.doc.Insert(pos, &c, 1, mle::EditKind::Typing);
            break;
        }
        case 2: { // Backspace right after typing, or anywhere; now and then a large
                  // deletion, which undo keeps as pieces rather than as a copy
            const IPT at = rng() % 2 && pos > 0 ? pos - 1 : pos;
            // One time in four up to 8999 bytes, otherwise 1 to 3.
            const IPT n = rng() % 4 == 0 ? static_cast<IPT>(rng() % 9000) : 1 + static_cast<IPT>(rng() % 3);
            // Cut to what is left behind the position; at the end of the text that is nothing.
            d.doc.Delete(at, std::min(n, length - at));
            break;
        }
        case 3: {
            const std::string paste(static_cast<std::size_t>(rng() % 9000), 'p');
            d.doc.Insert(pos, paste.data(), static_cast<IPT>(paste.size()));
            break;
        }
        case 4:
            // "QQQ" makes the text longer and the empty string makes it shorter, so later
            // positions move both ways.
            d.doc.ReplaceAll(0, d.doc.Length(), rng() % 2 ? "ab" : "x", rng() % 2 ? "QQQ" : "", mle::SearchCase::Fold);
            break;
        case 5:
            d.doc.Undo();
            break;
        case 6:
            d.doc.Redo();
            break;
        default:
            // Reached in one step of eight and then flushing one time in fifty, about five times
            // in the whole run, so most changes are written without a flush asked for here.
            if (rng() % 50 == 0)
                DosJournalFlush(d.journal);
            break;
        }
        d.doc.History().Seal();
    }
    const std::string expected = d.doc.Text();
    d.Leave();
    EXPECT_EQ(TakeAndReplay(OnlyJournal(folder)), expected);
}

// Ignoring case, "k" matches KELVIN SIGN, three bytes long, as well as k
// and K: the replay must place every match of either length.
TEST(Journal, AReplaceAllOfMatchesOfUnequalLengthsReplaysToTheSameTextAndSoDoItsUndoAndRedo)
{
    TempDir dir;
    const std::string start = "K k \u212A ok \u212Aelvin\nKelvin \u212A";
    for (int undos = 0; undos < 3; ++undos) {
        SCOPED_TRACE(undos == 0 ? "replaced" : undos == 1 ? "undone" : "redone");
        // A folder for each round, because OnlyJournal expects to find exactly one journal.
        const std::string folder = dir / ("r" + std::to_string(undos));
        RecordedDoc d(folder, start);
        // Four matches are one byte long and three are KELVIN SIGN with three bytes. With "<q>"
        // the first kind grows by two bytes and the second not at all, so positions cannot be
        // worked out from one common match length.
        ASSERT_EQ(d.doc.ReplaceAll(0, d.doc.Length(), "k", "<q>", mle::SearchCase::Fold).count, 7);
        const std::string replaced = d.doc.Text();
        if (undos >= 1)
            d.doc.Undo();
        if (undos >= 2)
            d.doc.Redo();
        const std::string expected = d.doc.Text();
        // Checks the document itself first, so that a wrong undo or redo is not taken for a fault
        // of the replay.
        EXPECT_EQ(expected, undos == 1 ? start : replaced);
        d.Leave();
        EXPECT_EQ(TakeAndReplay(OnlyJournal(folder)), expected);
    }
}

TEST(Journal, ASmallFileKeepsItsTextAsBaseAndANewDocumentNeedsNone)
{
    TempDir dir;
    {
        RecordedDoc d(dir / "a", "hello");
        d.doc.Insert(5, "!", 1);
        d.doc.SetRecorder(nullptr);
        DosJournalClose(d.journal, FALSE);
        d.journal = nullptr;
        JOURNALCONTENTS c;
        HJOURNAL hj;
        ASSERT_EQ(DosJournalTake(OnlyJournal(dir / "a").c_str(), &hj, &c), NO_ERROR);
        EXPECT_TRUE(c.hasBase);
        EXPECT_EQ(c.base, "hello");
        EXPECT_EQ(c.header.path, "/some/file.txt");
        EXPECT_EQ(c.header.hash, 0x1234u);
        EXPECT_EQ(c.header.identity.mtimeNs, 123456789);
        // TRUE deletes the file of a taken journal, which the empty list then confirms.
        DosJournalClose(hj, TRUE);
        EXPECT_TRUE(DosJournalsLeft(dir / "a").empty());
    }
    {
        // No path and no text: the journal still reports a base, an empty one, and the single
        // insert rebuilds everything.
        RecordedDoc d(dir / "b", "", "");
        d.doc.Insert(0, "new", 3);
        d.Leave();
        EXPECT_EQ(TakeAndReplay(OnlyJournal(dir / "b")), "new");
    }
}

TEST(Journal, ATornOrDamagedLastFrameLosesOnlyTheLastChange)
{
    TempDir dir;
    RecordedDoc d(dir / "r", "base text\n");
    d.doc.Insert(4, " one", 4);
    d.doc.Delete(0, 2);
    DosJournalFlush(d.journal); // each change its own frame
    d.doc.ReplaceAll(0, d.doc.Length(), "e", "EE", mle::SearchCase::Exact);
    const std::string full = d.doc.Text();
    const std::string path = DosJournalPath(d.journal);
    DosJournalFlush(d.journal);
    // The size with all earlier changes written out. What is added from here on belongs to the
    // last change, so each cut in the loop falls into its data.
    const std::size_t before = ReadBytes(path).size();
    d.doc.Insert(0, "last", 4);
    d.Leave();
    const std::string file = ReadBytes(path);
    ASSERT_GT(file.size(), before);
    for (std::size_t cut = before; cut <= file.size(); ++cut) {
        for (bool damage : {false, true}) {
            // There is no byte at this index to damage; the uncut file is tested once, as the case
            // that keeps the last change.
            if (damage && cut == file.size())
                continue;
            std::string bytes = file.substr(0, cut);
            // Keeps the full length and flips one bit at the cut, so the damage can only be found
            // from the contents and not from a short file.
            if (damage)
                bytes = file, bytes[cut] ^= 0x40;
            // Written anew each round, because taking the journal may have shortened the file.
            WriteBytes(path, bytes);
            HJOURNAL hj;
            JOURNALCONTENTS c;
            ASSERT_EQ(DosJournalTake(path.c_str(), &hj, &c), NO_ERROR) << "cut at " << cut;
            DosJournalClose(hj, FALSE);
            const std::string want = cut == file.size() ? "last" + full : full;
            EXPECT_EQ(Replayed(c, c.records.size()), want) << "cut at " << cut << (damage ? " damaged" : "");
            // Taking it cut the damaged tail off: new frames follow whole ones.
            EXPECT_LE(ReadBytes(path).size(), cut == file.size() ? file.size() : cut);
        }
    }
}

TEST(Journal, TheLastCodePageAndTheLastSaveAreReadBackWhereverTheyWereNoted)
{
    TempDir dir;
    {
        RecordedDoc d(dir / "before", "text");
        DosJournalCodePage(d.journal, 1252); // before the first change: the header says it
        d.doc.Insert(0, "a", 1);
        d.Leave();
        JOURNALCONTENTS c;
        HJOURNAL hj;
        ASSERT_EQ(DosJournalTake(OnlyJournal(dir / "before").c_str(), &hj, &c), NO_ERROR);
        DosJournalClose(hj, FALSE);
        EXPECT_EQ(c.header.codePage, 1252u);
        EXPECT_FALSE(c.saving);
    }
    RecordedDoc d(dir / "after", "text");
    d.doc.Insert(0, "a", 1);
    DosJournalCodePage(d.journal, 1252);
    ASSERT_EQ(DosJournalSaving(d.journal, "/saved/here.txt", 0xABCD, 5), NO_ERROR);
    // Noted after the save and different from the one before, so that 850 is read back only if the
    // last note wins.
    DosJournalCodePage(d.journal, 850);
    d.doc.Insert(0, "b", 1);
    d.Leave();
    JOURNALCONTENTS c;
    HJOURNAL hj;
    ASSERT_EQ(DosJournalTake(OnlyJournal(dir / "after").c_str(), &hj, &c), NO_ERROR);
    DosJournalClose(hj, FALSE);
    EXPECT_EQ(c.header.codePage, 850u);
    ASSERT_TRUE(c.saving);
    EXPECT_EQ(c.save.path, "/saved/here.txt");
    EXPECT_EQ(c.save.hash, 0xABCDu);
    EXPECT_EQ(c.save.length, 5);
    // Counts the changes before the save. The code page noted between them is not one, so the
    // result is 1 and not 2.
    EXPECT_EQ(c.save.records, 1u) << "the save holds the first change";
    // Both inserts are at position 0: "text" becomes "atext" and then "batext". The save does not
    // end the replay.
    EXPECT_EQ(Replayed(c, c.records.size()), "batext");
}

TEST(Journal, AJournalHeldByARunningProgramIsNeitherListedNorTaken)
{
    TempDir dir;
    RecordedDoc d(dir / "r", "text");
    d.doc.Insert(0, "x", 1);
    // Brings the file into being. Without it the empty list below would prove nothing about the
    // journal being held.
    ASSERT_EQ(DosJournalFlush(d.journal), NO_ERROR);
    const std::string path = DosJournalPath(d.journal);
    EXPECT_TRUE(DosJournalsLeft(dir / "r").empty());
    HJOURNAL hj;
    JOURNALCONTENTS c;
    EXPECT_EQ(DosJournalTake(path.c_str(), &hj, &c), ERROR_SHARING_VIOLATION);
    // Lets the journal go but keeps its file, which is now listed under the same path.
    d.Leave();
    EXPECT_EQ(OnlyJournal(dir / "r"), path);
}

TEST(Journal, NothingIsWrittenBeforeTheFirstChangeAndOnlyTheUserCanReadIt)
{
    TempDir dir;
    // None of the three levels exists yet, so the modes checked below are those of folders the
    // journal made itself.
    const std::string folder = dir / "state/quorvane/recovery";
    RecordedDoc d(folder, "text");
    // With no change recorded, even a flush must not create the folder.
    DosJournalFlush(d.journal);
    EXPECT_FALSE(std::filesystem::exists(folder));
    d.doc.Insert(0, "x", 1);
    DosJournalFlush(d.journal);
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dir / "state").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(DosJournalPath(d.journal).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Fetched while the handle is still open, for the check after it is closed.
    const std::string path = DosJournalPath(d.journal);
    DosJournalClose(d.journal, TRUE);
    // Keeps the destructor from closing the journal a second time.
    d.journal = nullptr;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Journal, AJournalThatCannotBeWrittenSaysWhyOnce)
{
    TempDir dir;
    // A file in place of a parent folder makes the write fail for root too, which missing
    // permissions would not.
    WriteBytes(dir / "state", "a file where the folder should be");
    RecordedDoc d(dir / "state/recovery", "text");
    d.doc.Insert(0, "x", 1);
    EXPECT_EQ(DosJournalFlush(d.journal), ERROR_WRITE_FAULT);
    std::string reason;
    EXPECT_TRUE(DosJournalFailed(d.journal, &reason));
    EXPECT_EQ(reason, "Not a directory");
    d.doc.Insert(0, "y", 1);
    DosJournalFlush(d.journal);
    // The second flush has the same obstacle, but the failure was already reported, so the user is
    // not told again.
    EXPECT_FALSE(DosJournalFailed(d.journal, &reason));
}

TEST(Journal, TypingIsKeptInFewFrames)
{
    TempDir dir;
    RecordedDoc d(dir / "r", "");
    for (int i = 0; i < 10000; ++i)
        d.doc.Insert(i, "k", 1, mle::EditKind::Typing);
    DosJournalFlush(d.journal);
    const std::string path = DosJournalPath(d.journal);
    // Leaves 139 bytes beyond the 10000 typed. Even one extra byte for each key would give 20000,
    // so the keys have to share frames.
    EXPECT_LT(ReadBytes(path).size(), 10000u + 3 * 13 + 100);
}

} // namespace
