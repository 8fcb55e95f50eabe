// The editor's own figure for one command on one file, through the program as
// a user drives it (commands, with the dialogs' answers scripted). Prints the
// seconds from the command until the text is shown again, nothing else, and
// exits 1 when the result is not what the command should leave.
// Usage: qv_measure replace FILE TARGET REPLACEMENT   Replace All from the top
//        qv_measure clean FILE                        the HTML clean-up
// FILE is loaded as text: a page is not converted on loading.
#include "common/globals.h"
#include "documents/documents.h"
#include "editing/editing.h"
#include "shell/startup.h"

#include "pmdlg.h"
#include "pmmle.h"
#include "testhooks/pmscript.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void HandleEvents()
{
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE))
        WinDispatchMsg(hab, &qmsg);
}

std::string EditorText()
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

double ReplaceAll(const char* target, const char* replacement, bool* right)
{
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    pmscript::AnswerDialog([=](HWND dlg) {
        WinSetDlgItemText(dlg, ID_REPLACETARGET, target);
        WinSetDlgItemText(dlg, ID_REPLACEMENT, replacement);
        WinSendDlgItemMsg(dlg, DID_OK, BM_CLICK, nullptr, nullptr);
    });
    pmscript::AnswerDialog([](HWND dlg) { WinSendDlgItemMsg(dlg, ID_REPLACEALL, BM_CLICK, nullptr, nullptr); });
    pmscript::AnswerMessageBox(MBID_OK);
    const Clock::time_point t0 = Clock::now();
    WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(IDM_REPLACE, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    HandleEvents();
    const double seconds = Since(t0);
    // Every match went, letter case aside, unless the replacement holds it.
    const std::string text = EditorText();
    std::string lower = text;
    std::string lowerTarget = target;
    for (std::string* s : {&lower, &lowerTarget})
        for (char& c : *s)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    *right = strcasecmp(target, replacement) == 0 || lower.find(lowerTarget) == std::string::npos;
    return seconds;
}

double Clean(bool* right)
{
    const Clock::time_point t0 = Clock::now();
    WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(IDM_HTMLCLEAN, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    while (fCleanThreadRunning)
        HandleEvents();
    HandleEvents(); // the repaint the thread asked for at its end
    const double seconds = Since(t0);
    *right = EditorText().size() > 0;
    return seconds;
}

int Usage()
{
    std::fprintf(stderr, "usage: qv_measure replace FILE TARGET REPLACEMENT\n"
                         "       qv_measure clean FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (!((command == "replace" && argc == 5) || (command == "clean" && argc == 3)))
        return Usage();

    const fs::path dir = fs::temp_directory_path() / ("quorvane-measure-" + std::to_string(::getpid()));
    fs::create_directories(dir / "config");
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    // A name without ".htm", so that loading keeps the bytes as they are.
    const fs::path text = dir / "text.txt";
    fs::create_symlink(fs::absolute(argv[2]), text);

    pmscript::Enable();
    char arg0[] = "quorvane";
    char* args[] = {arg0, nullptr};
    StartUp(1, args);
    HandleEvents();
    LoadFile(text.c_str());
    HandleEvents();

    bool right = false;
    const double seconds = command == "replace" ? ReplaceAll(argv[3], argv[4], &right) : Clean(&right);
    fs::remove_all(dir);
    for (const std::string& what : pmscript::Unexpected())
        std::fprintf(stderr, "qv_measure: unexpected modal: %s\n", what.c_str());
    std::printf("%.4f\n", seconds);
    return right ? 0 : 1;
}
