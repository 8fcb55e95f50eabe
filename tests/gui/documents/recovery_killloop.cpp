// The kill loop: the real program loads a file and is edited with real key
// events (typing, Enter, Backspace, a paste, Replace All, Undo), then killed
// with SIGKILL at a random moment at least a second after the last key; a
// second run answers Yes to the recovery question, and its text must equal,
// byte for byte, the text the first run had when it was killed. Every third
// round, a run that recovers is killed too before the one that checks.
//
// Save rounds (--saves) edit a larger file, press Ctrl+S and kill the run at
// a random moment while it saves (every other one with the file under two
// names, which saves in place). After the restart, what is on disk and what
// recovery offers must agree: the file holds the old text or the new (or,
// for an interrupted in-place save, a kept file holds the new), and the new
// text is either in the file with no question asked, or recovered exactly.
//
//   recovery_killloop [--rounds N] [--size BYTES] [--saves N] [--save-size BYTES] [--seed S]
//
// Each run of the program is a child process (this program again, with
// --edit or --recover). Exit status 0 when every round recovered exactly.
#include "common/globals.h"
#include "editing/editing.h"
#include "pmdlg.h"
#include "pmmle.h"
#include "shell/startup.h"
#include "testhooks/pmscript.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Pump()
{
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE) && qmsg.msg != WM_QUIT) {
        WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE);
        WinDispatchMsg(hab, &qmsg);
    }
}

std::string Text()
{
    const auto length = LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, nullptr, nullptr));
    std::string text(length, '\0');
    if (length == 0)
        return text;
    WinSendMsg(hwndMLE, MLM_SETIMPORTEXPORT, text.data(), MPFROMLONG(length));
    IPT ipt = 0;
    ULONG count = length;
    WinSendMsg(hwndMLE, MLM_EXPORT, &ipt, &count);
    return text;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void Start(std::vector<std::string> args)
{
    args.insert(args.begin(), "quorvane");
    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    StartUp(static_cast<int>(args.size()), argv.data());
    Pump();
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
{
    for (int i = 0; i < times; ++i)
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    Pump();
}

// Replace All through the Replace dialog, from the start of the text.
void ReplaceAll(const char* target, const char* replacement)
{
    Key(Qt::Key_Home, Qt::ControlModifier);
    pmscript::AnswerDialog([=](HWND dlg) {
        WinSetDlgItemText(dlg, ID_REPLACETARGET, target);
        WinSetDlgItemText(dlg, ID_REPLACEMENT, replacement);
        WinSendDlgItemMsg(dlg, DID_OK, BM_CLICK, nullptr, nullptr);
    });
    pmscript::AnswerDialog([](HWND dlg) { WinSendDlgItemMsg(dlg, ID_REPLACEALL, BM_CLICK, nullptr, nullptr); });
    pmscript::AnswerMessageBox(MBID_OK); // "All occurrences replaced."
    WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(IDM_REPLACE, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    Pump();
}

// The first run: edits, notes the text, says so on stdout and runs on
// until it is killed; with save, it then saves with Ctrl+S and says how
// long that took.
int Edit(const fs::path& dir, unsigned seed, bool save)
{
    Start({(dir / "doc.txt").string()});
    std::mt19937 rng(seed);
    const char* words[] = {"hello ", "abc", "the quick brown fox ", "x", "\xc3\xa9t\xc3\xa9 ", "12345"};
    const int steps = 5 + static_cast<int>(rng() % 25);
    for (int step = 0; step < steps; ++step) {
        switch (rng() % 10) {
        case 0:
        case 1:
        case 2:
            QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(words[rng() % 4])); // typed: ASCII
            Pump();
            break;
        case 3:
            Key(Qt::Key_Return);
            break;
        case 4:
            Key(Qt::Key_Backspace, Qt::NoModifier, 1 + static_cast<int>(rng() % 5));
            break;
        case 5:
            Key(Qt::Key_Down, Qt::NoModifier, static_cast<int>(rng() % 40));
            Key(Qt::Key_Right, Qt::NoModifier, static_cast<int>(rng() % 30));
            break;
        case 6:
            QApplication::clipboard()->setText(QString::fromUtf8(words[rng() % 6]).repeated(1 + rng() % 50));
            Key(Qt::Key_V, Qt::ControlModifier);
            break;
        case 7: {
            const std::string text = Text();
            if (text.find("abc") != std::string::npos)
                ReplaceAll("abc", rng() % 2 ? "XY" : "");
            else if (text.find("XY") != std::string::npos)
                ReplaceAll("XY", "abc");
            break;
        }
        case 8:
            Key(Qt::Key_Z, Qt::ControlModifier);
            break;
        default:
            Key(rng() % 2 ? Qt::Key_End : Qt::Key_Home, rng() % 2 ? Qt::ControlModifier : Qt::NoModifier);
            break;
        }
    }
    WriteFile(dir / "expected", Text());
    // The last changes are in the journal a second after they were made:
    // the save starts after that, so that a kill in it finds them there.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
         save && std::chrono::steady_clock::now() < until;) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (save) {
        const auto started = std::chrono::steady_clock::now();
        Key(Qt::Key_S, Qt::ControlModifier);
        const auto took = std::chrono::steady_clock::now() - started;
        std::printf("saved %d\n", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        std::fflush(stdout);
    }
    for (;;) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int Journals(const fs::path& folder)
{
    int n = 0;
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder))
            n += e.path().extension() == ".qvj";
    return n;
}

// A run killed while it recovers: Yes, then on until it is killed.
int RecoverUntilKilled()
{
    pmscript::AnswerMessageBox(MBID_YES);
    Start({});
    for (;;) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The second run: Yes to the question; the text must be the one noted.
int Recover(const fs::path& dir)
{
    pmscript::AnswerMessageBox(MBID_YES);
    Start({});
    const std::string expected = ReadFile(dir / "expected");
    const std::string text = Text();
    int status = 0;
    if (text != expected) {
        WriteFile(dir / "recovered", text);
        std::fprintf(stderr, "%s: recovered %zu bytes, expected %zu\n", dir.c_str(), text.size(), expected.size());
        status = 1;
    }
    // No change at all (every step a move) leaves no journal and no question.
    const std::size_t questions = expected == ReadFile(dir / "doc.txt") && text == expected ? pmscript::MessageBoxes().size() : 1;
    if (!pmscript::Unexpected().empty() || pmscript::MessageBoxes().size() != questions) {
        std::fprintf(stderr, "%s: %zu questions, %zu unexpected\n", dir.c_str(), pmscript::MessageBoxes().size(),
                     pmscript::Unexpected().size());
        status = 1;
    }
    // A clean exit, not saving: nothing is left for the next start.
    pmscript::AnswerMessageBox(MBID_NO);
    WinSendMsg(hwndClient, WM_CLOSE, nullptr, nullptr);
    if (Journals(dir / "state/quorvane/recovery") != 0) {
        std::fprintf(stderr, "%s: a journal is left after a clean exit\n", dir.c_str());
        status = 1;
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// The run after a run killed while it saved: Yes to recovering, and Yes to
// opening the text an interrupted in-place save kept. The file, the kept
// texts and what was recovered must agree with one of the ways the save can
// have ended; "what" on stderr says which it was.
int RecoverAfterSave(const fs::path& dir)
{
    pmscript::AnswerMessageBox(MBID_YES);
    pmscript::AnswerMessageBox(MBID_YES);
    Start({});
    const std::string expected = ReadFile(dir / "expected");
    const std::string original = ReadFile(dir / "original");
    const std::string disk = ReadFile(dir / "doc.txt");
    const std::string text = Text();
    bool offered = false;
    for (const auto& box : pmscript::MessageBoxes())
        offered |= StartsWith(box.text, "Unsaved changes to ");
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(dir))
        if (StartsWith(e.path().filename().string(), ".doc.txt.qvkept-"))
            kept.push_back(ReadFile(e.path()));
    std::vector<std::string> faults;
    const bool saved = disk == expected;
    if (!saved && disk != original && (kept.empty() || kept.front() != expected))
        faults.push_back("the file holds neither text, and no kept file the new one");
    for (const std::string& k : kept)
        if (k != expected)
            faults.push_back("a kept file holds another text");
    if (offered && text != expected)
        faults.push_back("recovered " + std::to_string(text.size()) + " bytes, expected " +
                         std::to_string(expected.size()));
    if (!offered && !saved)
        faults.push_back("the new text is neither in the file nor offered");
    if (!offered && !text.empty())
        faults.push_back("a text appeared without a question");
    if (fs::exists(dir / "doc-link.txt") && !fs::equivalent(dir / "doc.txt", dir / "doc-link.txt"))
        faults.push_back("the file lost its second name");
    if (!pmscript::Unexpected().empty())
        faults.push_back(pmscript::Unexpected().front());
    pmscript::AnswerMessageBox(MBID_NO);
    WinSendMsg(hwndClient, WM_CLOSE, nullptr, nullptr);
    if (Journals(dir / "state/quorvane/recovery") != 0)
        faults.push_back("a journal is left after a clean exit");
    if (std::getenv("KILLLOOP_SHOW"))
        std::fprintf(stderr, "%s: the file %s%s%s\n", dir.c_str(), saved ? "holds the new text" : disk == original ? "holds the old text" : "is cut short",
                     offered ? ", recovery offered" : "", kept.empty() ? "" : ", a kept text beside it");
    for (const std::string& f : faults)
        std::fprintf(stderr, "%s: %s\n", dir.c_str(), f.c_str());
    if (!faults.empty())
        WriteFile(dir / "recovered", text);
    std::fflush(nullptr);
    std::_Exit(faults.empty() ? 0 : 1);
}

std::string StartText(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    const char* pieces[] = {"abc ", "lorem ", "ipsum\n", "dolor\r\n", "sit amet ", "\xc3\xa4\xc3\xb6 ", "abcabc "};
    std::string text;
    while (text.size() < size)
        text += pieces[rng() % 7];
    text.resize(size);
    return text;
}

pid_t Spawn(const char* self, const std::vector<std::string>& args, int* out)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(self, argv.data());
        std::_Exit(127);
    }
    ::close(fds[1]);
    *out = fds[0];
    return pid;
}

// One round; true when the text was recovered exactly.
bool Round(const char* self, const fs::path& dir, std::size_t size, unsigned seed, std::mt19937& rng)
{
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    WriteFile(dir / "doc.txt", StartText(size, seed));
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    int out = -1;
    const pid_t editor = Spawn(self, {"--edit", dir.string(), std::to_string(seed)}, &out);
    char line[16] = {};
    const ssize_t got = ::read(out, line, sizeof line - 1);
    ::close(out);
    if (got <= 0 || std::strncmp(line, "ready", 5) != 0) {
        std::fprintf(stderr, "%s: the editing run did not get ready\n", dir.c_str());
        ::kill(editor, SIGKILL);
        ::waitpid(editor, nullptr, 0);
        return false;
    }
    const auto wait = std::chrono::milliseconds(1000 + rng() % 1500);
    std::this_thread::sleep_for(wait);
    ::kill(editor, SIGKILL);
    ::waitpid(editor, nullptr, 0);
    // Every third round a run that recovers is killed first, somewhere
    // between its start and a while after the text is back.
    if (seed % 3 == 0) {
        const pid_t early = Spawn(self, {"--recover-until-killed"}, &out);
        ::close(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 800));
        ::kill(early, SIGKILL);
        ::waitpid(early, nullptr, 0);
    }
    const pid_t recoverer = Spawn(self, {"--recover", dir.string()}, &out);
    ::close(out);
    int status = 0;
    ::waitpid(recoverer, &status, 0);
    if (std::getenv("KILLLOOP_SHOW"))
        std::fprintf(stderr, "%s: %zu bytes before, %zu after the edits, killed %d ms after the last key\n", dir.c_str(),
                     size, ReadFile(dir / "expected").size(), static_cast<int>(wait.count()));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads the child's lines until it ends (it is dead or killed by now).
std::string ReadRest(int fd)
{
    std::string all;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return all;
}

struct SaveTally {
    // How long a save takes, where kills are aimed: 0 until the first save
    // round, which lets its save finish and is killed right after it.
    int saveMs = 0;
    std::map<std::string, int> ends;
};

// A save round; true when disk and recovery agreed.
bool SaveRound(const char* self, const fs::path& dir, std::size_t size, unsigned seed, bool twoNames, std::mt19937& rng,
               SaveTally& tally)
{
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    const std::string original = StartText(size, seed);
    WriteFile(dir / "doc.txt", original);
    WriteFile(dir / "original", original);
    if (twoNames)
        fs::create_hard_link(dir / "doc.txt", dir / "doc-link.txt");
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    int out = -1;
    const pid_t editor = Spawn(self, {"--edit-save", dir.string(), std::to_string(seed)}, &out);
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && ::read(out, &c, 1) == 1)
        said += c;
    if (!StartsWith(said, "ready")) {
        std::fprintf(stderr, "%s: the editing run did not get ready\n", dir.c_str());
        ::kill(editor, SIGKILL);
        ::waitpid(editor, nullptr, 0);
        ::close(out);
        return false;
    }
    // Anywhere in the save, and now and then just after it.
    const auto wait = std::chrono::milliseconds(tally.saveMs == 0 ? 0 : rng() % (tally.saveMs * 9 / 8 + 1));
    if (tally.saveMs == 0) {
        said.clear();
        while (said.find('\n') == std::string::npos && ::read(out, &c, 1) == 1)
            said += c;
        tally.saveMs = std::max(1, std::atoi(said.c_str() + 6));
    }
    std::this_thread::sleep_for(wait);
    ::kill(editor, SIGKILL);
    ::waitpid(editor, nullptr, 0);
    const std::string rest = said + ReadRest(out);
    const std::size_t savedAt = rest.find("saved ");
    const bool finished = savedAt != std::string::npos;
    if (finished)
        tally.saveMs = std::max(1, std::atoi(rest.c_str() + savedAt + 6));

    const pid_t recoverer = Spawn(self, {"--recover-after-save", dir.string()}, &out);
    ::close(out);
    int status = 0;
    ::waitpid(recoverer, &status, 0);
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (std::getenv("KILLLOOP_SHOW"))
        std::fprintf(stderr, "%s: %s%zu bytes, killed %d ms into the save (%s)\n", dir.c_str(),
                     twoNames ? "two names, " : "", size, static_cast<int>(wait.count()),
                     finished ? "it had finished" : "under way");
    ++tally.ends[finished ? "finished" : "under way"];
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (args.size() == 3 && (args[0] == "--edit" || args[0] == "--edit-save")) {
        pmscript::Enable();
        return Edit(args[1], static_cast<unsigned>(std::stoul(args[2])), args[0] == "--edit-save");
    }
    if (args.size() == 2 && args[0] == "--recover-after-save") {
        pmscript::Enable();
        return RecoverAfterSave(args[1]);
    }
    if (args.size() == 1 && args[0] == "--recover-until-killed") {
        pmscript::Enable();
        return RecoverUntilKilled();
    }
    if (args.size() == 2 && args[0] == "--recover") {
        pmscript::Enable();
        return Recover(args[1]);
    }
    int rounds = 3;
    std::size_t size = 100000;
    int saves = 0;
    std::size_t saveSize = 40'000'000;
    unsigned seed = 1;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rounds")
            rounds = std::stoi(args[i + 1]);
        else if (args[i] == "--size")
            size = std::stoul(args[i + 1]);
        else if (args[i] == "--saves")
            saves = std::stoi(args[i + 1]);
        else if (args[i] == "--save-size")
            saveSize = std::stoul(args[i + 1]);
        else if (args[i] == "--seed")
            seed = static_cast<unsigned>(std::stoul(args[i + 1]));
    }
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 2;
    self[n] = '\0';
    const fs::path base = fs::temp_directory_path() / ("quorvane-killloop-" + std::to_string(::getpid()));
    std::mt19937 rng(seed);
    int differences = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        const fs::path dir = base / std::to_string(r);
        if (Round(self, dir, size, seed + static_cast<unsigned>(r), rng))
            fs::remove_all(dir);
        else
            ++differences; // the round's folder stays for a look
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("kill loop: %d rounds on %zu bytes, %d differences, %.1f s\n", rounds, size, differences, seconds);
    int disagreements = 0;
    SaveTally tally;
    const auto savesStarted = std::chrono::steady_clock::now();
    for (int r = 0; r < saves; ++r) {
        const fs::path dir = base / ("save-" + std::to_string(r));
        if (SaveRound(self, dir, saveSize, seed + static_cast<unsigned>(rounds + r), r % 2 == 1, rng, tally))
            fs::remove_all(dir);
        else
            ++disagreements;
    }
    if (saves > 0) {
        const double saveSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - savesStarted).count();
        std::printf("kills during saves: %d rounds on %zu bytes (%d killed while saving), %d disagreements, %.1f s\n",
                    saves, saveSize, tally.ends["under way"], disagreements, saveSeconds);
        differences += disagreements;
    }
    if (differences == 0)
        fs::remove_all(base);
    return differences == 0 ? 0 : 1;
}
