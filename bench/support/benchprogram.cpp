// The program as the benchmarks drive it; see benchprogram.h.
#include "benchprogram.h"

#include "common/globals.h"
#include "documents/documents.h"
#include "editing/editing.h"
#include "shell/startup.h"

#include "pmdlg.h"
#include "pmmle.h"
#include "testhooks/pmscript.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace benchprogram {

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double TimeCommand(const std::string& command, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point t0 = Clock::now();
        // The first failing run ends the measurement and drops the times taken so far, so a caller
        // must test for a negative result before using it in a ratio.
        if (std::system(command.c_str()) != 0)
            return -1;
        times.push_back(Since(t0));
    }
    std::sort(times.begin(), times.end());
    // With an even count this is the upper of the two middle times: 4 runs give index 2, the third
    // fastest. runs must be at least 1.
    return times[times.size() / 2];
}

void Start(const std::filesystem::path& configDir)
{
    std::filesystem::create_directories(configDir);
    ::setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
    // Journals of unsaved changes beside the settings, never among the user's.
    ::setenv("XDG_STATE_HOME", (configDir / "state").c_str(), 1);
    pmscript::Enable();
    // Static, so that the argument array outlives this call, whatever the started program keeps of
    // it.
    static char arg0[] = "quorvane";
    static char* args[] = {arg0, nullptr};
    StartUp(1, args);
    HandleEvents();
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
    // Names the buffer that MLM_EXPORT below fills, so it has to be sent first.
    WinSendMsg(hwndMLE, MLM_SETIMPORTEXPORT, text.data(), MPFROMLONG(length));
    IPT ipt = 0;
    ULONG count = length;
    WinSendMsg(hwndMLE, MLM_EXPORT, &ipt, &count);
    return text;
}

double TimeLoad(const std::filesystem::path& path)
{
    WinSetWindowText(hwndMLE, "");
    // Work left over from emptying the control is done before the clock starts, so that it doesn't
    // count as loading.
    HandleEvents();
    const Clock::time_point t0 = Clock::now();
    LoadFile(path.c_str());
    HandleEvents();
    return Since(t0);
}

double TimeReplaceAll(const std::string& find, const std::string& replacement)
{
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    // The answers are registered before the command is sent, because the modal dialogs run inside
    // that send. They are listed in the order needed: the search dialog, the dialog with the
    // Replace All button, then the closing message box.
    pmscript::AnswerDialog([&](HWND dlg) {
        WinSetDlgItemText(dlg, ID_REPLACETARGET, find.c_str());
        WinSetDlgItemText(dlg, ID_REPLACEMENT, replacement.c_str());
        WinSendDlgItemMsg(dlg, DID_OK, BM_CLICK, nullptr, nullptr);
    });
    pmscript::AnswerDialog([](HWND dlg) { WinSendDlgItemMsg(dlg, ID_REPLACEALL, BM_CLICK, nullptr, nullptr); });
    pmscript::AnswerMessageBox(MBID_OK);
    const Clock::time_point t0 = Clock::now();
    WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(IDM_REPLACE, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    HandleEvents();
    return Since(t0);
}

double TimeCleanup()
{
    const Clock::time_point t0 = Clock::now();
    WinSendMsg(hwndFrame, WM_COMMAND, MPFROM2SHORT(IDM_HTMLCLEAN, 0), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    // The command returns while the clean-up thread still works. Messages must be handled
    // meanwhile, since a send from that thread to a window here waits until this thread serves it.
    while (fCleanThreadRunning)
        HandleEvents();
    HandleEvents(); // the repaint the thread asked for at its end
    return Since(t0);
}

} // namespace benchprogram
