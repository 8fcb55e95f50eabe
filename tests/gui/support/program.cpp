// The harness behind ProgramTest.
#include "program.h"

#include "common/globals.h"
#include "shell/startup.h"

#include "pmmle.h"
#include "testhooks/pmscript.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

void ProgramTest::SetUp()
{
    dir = std::filesystem::temp_directory_path() /
          ("quorvane-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "config");
    std::filesystem::create_directories(dir / "config/state");
    std::filesystem::current_path(dir);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir / "config/state").c_str(), 1); // beside the settings: tests list dir
    pmscript::Enable();
}

void ProgramTest::TearDown()
{
    for (const std::string& what : pmscript::Unexpected())
        ADD_FAILURE() << "unexpected modal: " << what;
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

void ProgramTest::Start(const std::vector<std::string>& args)
{
    std::vector<std::string> storage{"quorvane"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    lLastCursor = 0; // as in a program that has just started
    StartUp(static_cast<int>(storage.size()), argv.data());
    // The status line's 300 ms tick could come at any moment of a slow run
    // (under a sanitizer) and rewrite what a load or a save reported before
    // the test reads it: tests send the tick themselves (WM_TIMER) where
    // they look at what it shows.
    constexpr ULONG kStatusTimer = 1; // as start-up starts it
    WinStopTimer(hab, hwndClient, kStatusTimer);
    Pump();
}

MRESULT ProgramTest::Command(USHORT id)
{
    MRESULT result = WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(id, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    Pump();
    return result;
}

// Dispatches what is queued, as the message loop would, up to a WM_QUIT,
// which stays queued for QuitPosted.
void ProgramTest::Pump()
{
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE) && qmsg.msg != WM_QUIT) {
        WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE);
        WinDispatchMsg(hab, &qmsg);
    }
}

bool ProgramTest::QuitPosted()
{
    QMSG qmsg;
    return WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE) && qmsg.msg == WM_QUIT;
}

std::string ProgramTest::Text()
{
    auto length = LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, nullptr, nullptr));
    std::string text(length, '\0');
    if (length == 0)
        return text;
    WinSendMsg(hwndMLE, MLM_SETIMPORTEXPORT, text.data(), MPFROMLONG(length));
    IPT ipt = 0;
    ULONG count = length;
    WinSendMsg(hwndMLE, MLM_EXPORT, &ipt, &count);
    return text;
}

void ProgramTest::SetText(const std::string& bytes)
{
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, nullptr, nullptr))));
    WinSendMsg(hwndMLE, MLM_INSERT, MPFROMP(bytes.c_str()), nullptr);
    Pump();
}

std::string ProgramTest::Title()
{
    char text[4096];
    WinQueryWindowText(hwndFrame, sizeof text, text);
    return text;
}

std::string ProgramTest::Status()
{
    char text[4096];
    WinQueryWindowText(hwndStatus, sizeof text, text);
    return text;
}

void ProgramTest::WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ProgramTest::ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    // Weighted towards the bytes that break naive text handling.
    const std::string special = std::string("\0\r\n\r\n\x80\xff\x1a\t", 10);
    std::string s(n, '\0');
    for (char& c : s)
        c = (rng() % 4 == 0) ? special[rng() % special.size()] : static_cast<char>(rng() % 256);
    return s;
}
