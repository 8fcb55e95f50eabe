// Saves that respect the file on disk: another program's changes, made
// before the save or while it writes, are not overwritten unasked, a link
// that took the file's place is not written through, the owner, group, mode
// and hard links are kept, a folder closed to the user still lets a writable
// file be saved, a failed in-place write leaves the whole text in a file it
// names and the next load or save offers it, and only the leftovers of saves
// killed before they touched the file go.
#include "savetest.h"

#include "documents/documents.h"
#include "common/globals.h"
#include "common/msgbox.h"

#include "pmdos.h"
#include "rows.h"
#include "stoppedsave.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sys/wait.h>

namespace {

using qvtest::PrintTo;
namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> Added(const std::set<std::string>& before, const std::set<std::string>& after)
{
    std::set<std::string> added;
    for (const std::string& name : after)
        if (!before.count(name))
            added.insert(name);
    return added;
}

std::string Letters(size_t n)
{
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

void SetModified(const fs::path& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// ---- Changed on disk since the load --------------------------------------------

enum class Outcome { SavedUnasked, Asked, Refused };

// doc.txt is loaded with "loaded text" (through a link to real.txt where the
// row says so); then change runs, as another program would; then Save.
// other.txt is another file of the user's.
struct DiskChangeCase {
    const char* name;
    bool loadedThroughLink;
    void (*change)(const fs::path& dir);
    Outcome outcome;
};

void Overwrite(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class SavedFileChanged : public SaveTest, public ::testing::WithParamInterface<DiskChangeCase> {};

TEST_P(SavedFileChanged, SavesAsksOrRefusesAsTheChangeCalls)
{
    const DiskChangeCase& c = GetParam();
    WriteFile(Path("other.txt"), "other file");
    const fs::path written = c.loadedThroughLink ? Path("real.txt") : Path("doc.txt");
    WriteFile(written, "loaded text");
    SetModified(written, std::time(nullptr) - 60);
    if (c.loadedThroughLink)
        fs::create_symlink("real.txt", Path("doc.txt"));
    Start({Path("doc.txt").string()});
    ASSERT_EQ(Text(), "loaded text");
    c.change(dir);
    const std::string otherText = ReadFile(Path("doc.txt"));
    const bool wasLink = fs::is_symlink(Path("doc.txt"));
    SetText("my text");
    const std::string doc = Path("doc.txt").string();

    switch (c.outcome) {
    case Outcome::SavedUnasked:
        EXPECT_NE(Command(IDM_SAVE), SaveFailedResult());
        EXPECT_EQ(ReadFile(Path("doc.txt")), "my text");
        EXPECT_TRUE(Boxes().empty());
        break;
    case Outcome::Refused:
        pmscript::AnswerMessageBox(MBID_OK);
        EXPECT_EQ(Command(IDM_SAVE), SaveFailedResult());
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, doc + " is no longer the file that was opened");
        EXPECT_EQ(Boxes()[0].title, "Save");
        EXPECT_EQ(Boxes()[0].style, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
        EXPECT_EQ(Boxes()[0].owner, hwndClient);
        EXPECT_EQ(ReadFile(Path("other.txt")), "other file");
        EXPECT_EQ(ReadFile(Path("real.txt")), c.loadedThroughLink ? "loaded text" : "");
        EXPECT_TRUE(fs::is_symlink(Path("doc.txt")));
        break;
    case Outcome::Asked: {
        const std::string question =
            doc + " has been changed by another program since it was opened. Save and replace those changes?";
        // No to it is a failed save: the action of the save-changes question is abandoned.
        pmscript::AnswerMessageBox(MBID_YES); // save the changes?
        pmscript::AnswerMessageBox(MBID_NO);  // replace the other program's?
        Command(IDM_EXIT);
        EXPECT_FALSE(QuitPosted());
        EXPECT_EQ(ReadFile(Path("doc.txt")), otherText);

        pmscript::AnswerMessageBox(MBID_YES);
        EXPECT_NE(Command(IDM_SAVE), SaveFailedResult());
        EXPECT_EQ(ReadFile(Path("doc.txt")), "my text");
        EXPECT_EQ(fs::is_symlink(Path("doc.txt")), wasLink);
        Command(IDM_SAVE); // the file is this save's now: nothing to ask
        ASSERT_EQ(Boxes().size(), 3u);
        for (size_t i : {1u, 2u}) {
            EXPECT_EQ(Boxes()[i].text, question) << i;
            EXPECT_EQ(Boxes()[i].title, "Save") << i;
            EXPECT_EQ(Boxes()[i].style, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION | MB_MOVEABLE) << i << ": Enter is No";
            EXPECT_EQ(Boxes()[i].owner, hwndClient) << i;
        }
        break;
    }
    }
    EXPECT_EQ(ReadFile(Path("other.txt")), "other file");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedFileChanged,
    ::testing::Values(
        DiskChangeCase{"Untouched", false, [](const fs::path&) {}, Outcome::SavedUnasked},
        DiskChangeCase{"RewrittenLonger", false,
                       [](const fs::path& d) { Overwrite(d / "doc.txt", "another program's text"); }, Outcome::Asked},
        // Same size: only the time tells.
        DiskChangeCase{"RewrittenSameSize", false,
                       [](const fs::path& d) {
                           Overwrite(d / "doc.txt", "LOADED TEXT");
                           SetModified(d / "doc.txt", std::time(nullptr));
                       },
                       Outcome::Asked},
        // Same size and time: only the inode tells.
        DiskChangeCase{"ReplacedByRename", false,
                       [](const fs::path& d) {
                           const struct stat st = StatOf(d / "doc.txt");
                           Overwrite(d / "new.tmp", "other bytes");
                           const timespec times[2] = {st.st_atim, st.st_mtim};
                           ::utimensat(AT_FDCWD, (d / "new.tmp").c_str(), times, 0);
                           fs::rename(d / "new.tmp", d / "doc.txt");
                       },
                       Outcome::Asked},
        DiskChangeCase{"Vanished", false, [](const fs::path& d) { fs::remove(d / "doc.txt"); }, Outcome::SavedUnasked},
        DiskChangeCase{"SwappedForALink", false,
                       [](const fs::path& d) {
                           fs::remove(d / "doc.txt");
                           fs::create_symlink("other.txt", d / "doc.txt");
                       },
                       Outcome::Refused},
        DiskChangeCase{"SwappedForADanglingLink", false,
                       [](const fs::path& d) {
                           fs::remove(d / "doc.txt");
                           fs::create_symlink("real.txt", d / "doc.txt");
                       },
                       Outcome::Refused},
        // In a sticky shared folder the kernel will not follow another user's link.
        DiskChangeCase{"SwappedForALinkTheSystemWillNotFollow", false,
                       [](const fs::path& d) {
                           fs::remove(d / "doc.txt");
                           fs::create_symlink("other.txt", d / "doc.txt");
                           for (int call = 0; call < 4; ++call) // every time it is followed
                               DosInjectFault(DosOp::FollowLink, 1, EACCES);
                       },
                       Outcome::Refused},
        DiskChangeCase{"LinkUntouched", true, [](const fs::path&) {}, Outcome::SavedUnasked},
        DiskChangeCase{"LinkedFileRewritten", true,
                       [](const fs::path& d) { Overwrite(d / "real.txt", "another program's text"); }, Outcome::Asked},
        DiskChangeCase{"LinkedFileVanished", true, [](const fs::path& d) { fs::remove(d / "real.txt"); },
                       Outcome::SavedUnasked},
        DiskChangeCase{"LinkPointedElsewhere", true,
                       [](const fs::path& d) {
                           fs::remove(d / "doc.txt");
                           fs::create_symlink("other.txt", d / "doc.txt");
                       },
                       Outcome::Refused}),
    qvtest::RowName{});

// ---- Owner, group, mode and links -----------------------------------------------

// A rename would put a file of the saver's in place of root's, which the
// saver could then take from the group; written in place, it stays root's.
// The saver's own file still goes by rename.
TEST_F(SaveTest, AGroupMembersSaveKeepsTheOwnersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to create another user's file";
    WriteFile(Path("shared.txt"), "root's text");
    ASSERT_EQ(::chown(Path("shared.txt").c_str(), 0, kNobody), 0);
    ASSERT_EQ(::chmod(Path("shared.txt").c_str(), 0664), 0);
    WriteFile(Path("mine.txt"), "my text");
    ASSERT_EQ(::chown(Path("mine.txt").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(Path("mine.txt").c_str(), 0640), 0);

    ExpectAsNobody([&](const Check& check) {
        const auto names = Names(dir);
        const struct stat shared = StatOf(Path("shared.txt")), mine = StatOf(Path("mine.txt"));
        Start({Path("shared.txt").string()});
        SetText("the member's text");
        check(Command(IDM_SAVE) != SaveFailedResult(), "save of the shared file failed");
        const struct stat after = StatOf(Path("shared.txt"));
        check(ReadFile(Path("shared.txt")) == "the member's text", "shared file: " + ReadFile(Path("shared.txt")));
        check(after.st_uid == 0 && after.st_gid == kNobody, "owner or group changed");
        check((after.st_mode & 07777) == 0664, "mode changed");
        check(after.st_ino == shared.st_ino, "not written in place");

        LoadFile(Path("mine.txt").c_str());
        SetText("my new text");
        check(Command(IDM_SAVE) != SaveFailedResult(), "save of the own file failed");
        const struct stat mineAfter = StatOf(Path("mine.txt"));
        check(ReadFile(Path("mine.txt")) == "my new text", "own file: " + ReadFile(Path("mine.txt")));
        check(mineAfter.st_ino != mine.st_ino, "own file not replaced by rename");
        check((mineAfter.st_mode & 07777) == 0640 && mineAfter.st_uid == kNobody, "own file's mode or owner changed");
        check(Boxes().empty(), Boxes().empty() ? "" : Boxes()[0].text);
        check(Names(dir) == names, "temporary file left");
    });
}

TEST_F(SaveTest, BothNamesOfAHardLinkedFileShowTheSavedText)
{
    StartWith("doc.txt", "old text");
    fs::create_hard_link(Path("doc.txt"), Path("second name.txt"));
    const ino_t inode = StatOf(Path("doc.txt")).st_ino;
    const auto names = Names(dir);
    const std::string text = Letters(200000);
    SetText(text);

    EXPECT_NE(Command(IDM_SAVE), SaveFailedResult());
    EXPECT_TRUE(ReadFile(Path("doc.txt")) == text);
    EXPECT_TRUE(ReadFile(Path("second name.txt")) == text);
    EXPECT_EQ(StatOf(Path("doc.txt")).st_ino, inode);
    EXPECT_EQ(StatOf(Path("doc.txt")).st_nlink, 2u);
    EXPECT_EQ(Names(dir), names);
    EXPECT_TRUE(Boxes().empty());
}

// The in-place write fails after its first piece: the file is damaged, but
// the whole text was made safe first and stays where the message says. The
// next save puts it right without taking the damage for another program's
// change; the document held the kept text, so its file then goes.
TEST_F(SaveTest, AnInPlaceWriteThatFailsPartWayKeepsTheTextAndNamesWhere)
{
    StartWith("doc.txt", "old text");
    fs::create_hard_link(Path("doc.txt"), Path("link.txt"));
    const auto names = Names(dir);
    const std::string text = Letters(200000);
    SetText(text);
    WinSetWindowText(hwndStatus, "status before");

    DosInjectFault(DosOp::InPlaceWrite, 2, ENOSPC);
    pmscript::AnswerMessageBox(MBID_OK);
    EXPECT_EQ(Command(IDM_SAVE), SaveFailedResult());

    const auto kept = Added(names, Names(dir));
    ASSERT_EQ(kept.size(), 1u);
    const fs::path keptPath = Path(*kept.begin());
    EXPECT_EQ(keptPath.filename().string().rfind(".doc.txt.qvkept-", 0), 0u) << keptPath;
    EXPECT_TRUE(ReadFile(keptPath) == text);
    EXPECT_NE(ReadFile(Path("doc.txt")), "old text") << "the write had begun";
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Cannot save " + Path("doc.txt").string() + ": " + std::strerror(ENOSPC) +
                                   ". The text is in " + keptPath.string() + ".");
    EXPECT_EQ(Boxes()[0].style, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    EXPECT_EQ(Status(), "status before");

    EXPECT_NE(Command(IDM_SAVE), SaveFailedResult());
    EXPECT_TRUE(ReadFile(Path("link.txt")) == text);
    EXPECT_EQ(Boxes().size(), 1u) << "asked about its own damage or its own kept text";
    EXPECT_EQ(Names(dir), names);
}

// ---- A file replaced while it is saved -------------------------------------------

// Another program, run while the save is part-way through writing its text.
void RunMeanwhile(const std::string& command)
{
    DosRunBefore(DosOp::Write, 3, [command] { EXPECT_EQ(std::system(command.c_str()), 0) << command; });
}

struct SwapCase {
    const char* name;
    bool secondName; // saved in place
    const char* command; // run in the test's folder
};

class FileChangedWhileSaving : public SaveTest, public ::testing::WithParamInterface<SwapCase> {};

// Asked about as a change made before the save: No keeps the other program's
// file and leaves nothing of the save; Yes replaces it.
TEST_P(FileChangedWhileSaving, IsAskedAboutRightBeforeItIsReplaced)
{
    const SwapCase& c = GetParam();
    StartWith("doc.txt", "loaded text");
    if (c.secondName)
        fs::create_hard_link(Path("doc.txt"), Path("second name.txt"));
    WriteFile(Path("theirs"), "another program's text");
    const auto names = Names(dir);
    const std::string text = Letters(300000);
    SetText(text);
    const std::string question = Path("doc.txt").string() +
                                 " has been changed by another program since it was opened. Save and replace those changes?";

    RunMeanwhile(c.command);
    pmscript::AnswerMessageBox(MBID_NO);
    EXPECT_EQ(Command(IDM_SAVE), SaveFailedResult());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, question);
    EXPECT_EQ(ReadFile(Path("doc.txt")), "another program's text");
    auto left = Names(dir);
    left.insert("theirs");
    EXPECT_EQ(left, names) << "a file of the save was left";

    // Asked before writing, then once more when it changes again meanwhile.
    WriteFile(Path("theirs"), "another program's text");
    RunMeanwhile(c.command);
    pmscript::AnswerMessageBox(MBID_YES);
    pmscript::AnswerMessageBox(MBID_YES);
    EXPECT_NE(Command(IDM_SAVE), SaveFailedResult());
    ASSERT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(Boxes()[2].text, question);
    EXPECT_TRUE(ReadFile(Path("doc.txt")) == text);
    left = Names(dir);
    left.insert("theirs");
    EXPECT_EQ(left, names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileChangedWhileSaving,
    ::testing::Values(SwapCase{"RenamedOver", false, "mv -f theirs doc.txt"},
                      SwapCase{"Rewritten", false, "cp theirs doc.txt && rm theirs"},
                      SwapCase{"RenamedOverWithTwoNames", true, "mv -f theirs doc.txt"},
                      SwapCase{"RewrittenWithTwoNames", true, "cp theirs doc.txt && rm theirs"}),
    qvtest::RowName{});

// ---- The whole text of an interrupted save ----------------------------------------

std::string InterruptedQuestion(const fs::path& doc, const fs::path& kept)
{
    return "A save of " + doc.string() + " was interrupted. Its complete text is in " + kept.string() + ". Open it?";
}

// A save cut short in place left doc.txt damaged and its whole text kept.
// Loading the file tells of it: Yes opens that text as the changed document
// of doc.txt, and once saved there the kept file goes; No leaves both.
TEST_F(SaveTest, LoadingAFileWhoseSaveWasInterruptedOffersTheKeptText)
{
    WriteFile(Path("doc.txt"), "the whole te");
    const fs::path kept = Path(".doc.txt.qvkept-Ab12Cd");
    WriteFile(kept, "the whole text");
    SetModified(kept, std::time(nullptr) - 3600);

    pmscript::AnswerMessageBox(MBID_NO);
    Start({Path("doc.txt").string()});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, InterruptedQuestion(Path("doc.txt"), kept));
    EXPECT_EQ(Boxes()[0].style, MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE);
    EXPECT_EQ(Text(), "the whole te");
    EXPECT_EQ(fModified, 0u);
    Command(IDM_SAVE); // No: not asked again, and the kept text stays
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(ReadFile(kept), "the whole text");

    pmscript::AnswerMessageBox(MBID_YES);
    LoadFile(Path("doc.txt").c_str());
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Text(), "the whole text");
    EXPECT_EQ(Title(), Path("doc.txt").string());
    EXPECT_EQ(fModified, 1u);
    EXPECT_EQ(ReadFile(Path("doc.txt")), "the whole te") << "nothing written before Save";
    EXPECT_NE(Command(IDM_SAVE), SaveFailedResult());
    EXPECT_EQ(ReadFile(Path("doc.txt")), "the whole text");
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(Boxes().size(), 2u) << "the file was asked about as changed";
}

// The kept text appears after the load (another run's save was cut short):
// the save asks, writes the text it was asked to write, and on Yes then
// opens the kept text as the changed document.
TEST_F(SaveTest, SavingAFileWhoseSaveWasInterruptedOffersTheKeptText)
{
    for (ULONG answer : {MBID_NO, MBID_YES}) {
        StartWith("doc.txt", "loaded");
        const fs::path kept = Path(answer == MBID_NO ? ".doc.txt.qvkept-Ab12Cd" : ".doc.txt.qvkept-Ef34Gh");
        WriteFile(kept, "the kept text");
        SetText("typed");
        pmscript::ClearMessageBoxes();
        pmscript::AnswerMessageBox(answer);
        EXPECT_NE(Command(IDM_SAVE), SaveFailedResult());
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, InterruptedQuestion(Path("doc.txt"), kept));
        EXPECT_EQ(ReadFile(Path("doc.txt")), "typed");
        EXPECT_EQ(Text(), answer == MBID_YES ? "the kept text" : "typed");
        EXPECT_EQ(Title(), Path("doc.txt").string());
        EXPECT_EQ(ReadFile(kept), "the kept text");
        Command(IDM_SAVE); // asked once
        EXPECT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(fs::exists(kept), answer == MBID_NO);
        fs::remove(kept);
    }
}

// The folder is closed to the user (root is let in everywhere, so the
// refusal is injected): the text is made safe in the state folder and
// written in place; cut short, it stays there and the next load offers it.
TEST_F(SaveTest, AWritableFileInAFolderClosedToTheUserIsSavedInPlace)
{
    StartWith("doc.txt", "old text");
    const ino_t inode = StatOf(Path("doc.txt")).st_ino;
    const auto names = Names(dir);
    SetText("new text");
    DosInjectFault(DosOp::Create, 1, EACCES);
    EXPECT_NE(Command(IDM_SAVE), SaveFailedResult());
    EXPECT_EQ(ReadFile(Path("doc.txt")), "new text");
    EXPECT_EQ(StatOf(Path("doc.txt")).st_ino, inode);
    auto after = Names(dir);
    EXPECT_EQ(after, names);
    EXPECT_TRUE(Boxes().empty());

    const std::string text = Letters(200000);
    SetText(text);
    DosInjectFault(DosOp::Create, 1, EACCES);
    DosInjectFault(DosOp::InPlaceWrite, 2, ENOSPC);
    pmscript::AnswerMessageBox(MBID_OK);
    EXPECT_EQ(Command(IDM_SAVE), SaveFailedResult());
    const std::vector<std::string> kept = DosFindKeptTexts(Path("doc.txt").c_str());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind(Path("config/state/quorvane/doc.txt.").string(), 0), 0u) << kept[0];
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Cannot save " + Path("doc.txt").string() + ": " + std::strerror(ENOSPC) +
                                   ". The text is in " + kept[0] + ".");

    pmscript::AnswerMessageBox(MBID_YES);
    LoadFile(Path("doc.txt").c_str());
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].text, InterruptedQuestion(Path("doc.txt"), kept[0]));
    EXPECT_TRUE(Text() == text);
    EXPECT_EQ(Title(), Path("doc.txt").string());
}

// ---- Leftovers of killed saves --------------------------------------------------

void Kill(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Only a leftover of this file's own saves that no save can still be using
// goes: from before the program started, and held open by no process.
TEST_F(SaveTest, TheNextSaveRemovesWhatAKilledSaveLeft)
{
    WriteFile(Path("doc.txt"), "old");
    WriteFile(Path("other.txt"), "other");
    const time_t anHourAgo = std::time(nullptr) - 3600;
    // Each stopped save adds its temporary file; an earlier run's are an hour old.
    auto leftover = [&](const char* target, bool earlierRun, bool killed) {
        const auto before = Names(dir);
        const pid_t pid = StartStoppedSave(Path(target));
        EXPECT_GT(pid, 0);
        const auto added = Added(before, Names(dir));
        EXPECT_EQ(added.size(), 1u);
        if (earlierRun)
            SetModified(Path(*added.begin()), anHourAgo);
        if (killed)
            Kill(pid);
        return std::pair{*added.begin(), pid};
    };
    const auto [killedEarlier, _1] = leftover("doc.txt", true, true);
    const auto [killedThisRun, _2] = leftover("doc.txt", false, true);
    const auto [stillSaving, savingPid] = leftover("doc.txt", true, false);
    const auto [anotherFiles, _3] = leftover("other.txt", true, true);
    WriteFile(Path(".doc.txt.backup"), "the user's");
    SetModified(Path(".doc.txt.backup"), anHourAgo);
    const auto names = Names(dir);

    Start({Path("doc.txt").string()});
    SetText("new");
    Command(IDM_SAVE);
    Kill(savingPid);

    auto expected = names;
    expected.erase(killedEarlier);
    EXPECT_EQ(Names(dir), expected);
    EXPECT_EQ(ReadFile(Path("doc.txt")), "new");
    EXPECT_TRUE(Boxes().empty());
}

} // namespace
