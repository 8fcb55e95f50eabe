// A save killed outright at any moment, then the file loaded and saved again
// through the program: the old or the new text is always somewhere the user
// is told about, never lost to a damaged file and a removed copy.
#include "savetest.h"

#include "documents/documents.h"
#include "common/globals.h"
#include "common/msgbox.h"

#include "pmdos.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t SpawnSave(const fs::path& target, const fs::path& source)
{
    std::string helper = QV_SAVE_HELPER, t = target.string(), s = source.string();
    char* argv[] = {helper.data(), t.data(), s.data(), nullptr};
    pid_t pid = -1;
    return ::posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

std::string Lines(size_t n, char first)
{
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i)
        text[i] = i % 61 == 60 ? '\n' : static_cast<char>(first + i % 23);
    return text;
}

// A later run of the program: what the killed save left is older than its start.
void AgeEverything(const fs::path& dir)
{
    const time_t anHourAgo = std::time(nullptr) - 3600;
    const timespec times[2] = {{anHourAgo, 0}, {anHourAgo, 0}};
    for (const auto& entry : fs::directory_iterator(dir))
        ::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Kills the save once the file, truncated, has grown again to at least
// bytes: a moment of the in-place write itself, which the flushes around it
// make short. False when the save ended first.
bool KillPartWayInPlace(pid_t pid, const fs::path& file, off_t before, off_t bytes)
{
    bool truncated = false;
    for (;;) {
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0) {
            truncated = truncated || st.st_size < before;
            if (truncated && st.st_size >= bytes) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                return true;
            }
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
    }
}

// A file with a second name is saved in place: the helper writes the whole
// new text to its temporary file, then truncates and rewrites the file. It
// is killed at a random moment of the whole save (first half of the rounds)
// or of the in-place write (second half); the program then loads the file
// (answering the question about a kept text Yes in odd rounds, No in even
// ones) and saves what it shows.
TEST_F(SaveTest, AnInPlaceSaveKilledAtAnyMomentLeavesTheOldOrTheNewTextWhereTheUserIsTold)
{
    constexpr int kRounds = 50;
    const std::string oldText = Lines(5 << 19, 'a'), newText = Lines(2 << 20, 'A');
    const fs::path doc = Path("doc.txt"), link = Path("doc link.txt"), source = Path("new text");
    Start();
    auto prepare = [&] {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename() != "config" && entry.path().filename() != "state")
                fs::remove(entry.path());
        WriteFile(doc, oldText);
        fs::create_hard_link(doc, link);
        WriteFile(source, newText);
    };

    // One save run whole, to spread the kills over its length.
    prepare();
    const auto began = std::chrono::steady_clock::now();
    const pid_t whole = SpawnSave(doc, source);
    ASSERT_GT(whole, 0);
    int status = 0;
    ::waitpid(whole, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(ReadFile(link) == newText);
    const auto length = std::chrono::steady_clock::now() - began;

    std::mt19937 rng(27);
    int oldWhole = 0, newWhole = 0, keptTold = 0, lost = 0, killedInPlace = 0;
    for (int round = 0; round < kRounds; ++round) {
        prepare();
        const pid_t pid = SpawnSave(doc, source);
        ASSERT_GT(pid, 0);
        if (round < kRounds / 2) {
            std::this_thread::sleep_for(length * (rng() % 1000) / 1000);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        } else {
            const off_t at = static_cast<off_t>(newText.size() * (rng() % 1000) / 1000);
            killedInPlace += KillPartWayInPlace(pid, link, static_cast<off_t>(oldText.size()), at);
        }
        fs::remove(source);
        AgeEverything(dir);

        const std::string onDisk = ReadFile(doc);
        const std::vector<std::string> kept = DosFindKeptTexts(doc.c_str());
        const bool yes = round % 2 == 1;
        pmscript::ClearMessageBoxes();
        for (size_t i = 0; i < kept.size(); ++i)
            pmscript::AnswerMessageBox(yes ? MBID_YES : MBID_NO);
        LoadFile(doc.c_str());
        EXPECT_EQ(Boxes().size(), kept.size());
        std::vector<std::string> told;
        for (size_t i = 0; i < Boxes().size() && i < kept.size(); ++i) {
            EXPECT_EQ(Boxes()[i].text, "A save of " + doc.string() + " was interrupted. Its complete text is in " +
                                           kept[i] + ". Open it?");
            told.push_back(kept[i]);
        }
        EXPECT_NE(Command(IDM_SAVE), SaveFailedResult()) << "round " << round;

        const std::string saved = ReadFile(doc);
        bool keptWhole = false;
        for (const std::string& path : told)
            keptWhole = keptWhole || (fs::exists(path) && ReadFile(path) == newText);
        if (onDisk == oldText)
            ++oldWhole;
        else if (onDisk == newText)
            ++newWhole;
        else if (!told.empty())
            ++keptTold;
        if (saved != oldText && saved != newText && !keptWhole) {
            ++lost;
            ADD_FAILURE() << "round " << round << ": the file holds " << saved.size() << " bytes of neither text, "
                          << kept.size() << " kept texts told";
        }
        if (yes && !kept.empty()) {
            EXPECT_TRUE(saved == newText) << "round " << round << ": Yes, then Save";
            EXPECT_TRUE(DosFindKeptTexts(doc.c_str()).empty()) << "round " << round << ": saved, kept text stays";
        }
    }
    std::cout << kRounds << " saves killed in place (one takes " << std::chrono::duration<double, std::milli>(length).count()
              << " ms; " << killedInPlace << " killed part-way through the in-place write): old text whole " << oldWhole << ", new text whole " << newWhole << ", damaged with the kept text told "
              << keptTold << ", lost " << lost << "\n";
}

} // namespace
