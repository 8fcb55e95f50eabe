// Start-up, the main loop and shutdown.
#include "startup.h"

#include "cmdline.h"

#include "documents/documents.h"
#include "documents/journal.h"
#include "common/globals.h"
#include "settings.h"
#include "shell.h"

#include "pmaccel.h"
#include "pmmle.h"

#include <cstdio>
#include <cstdlib>

namespace {

HMQ hmq = 0;

constexpr ULONG kFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST;
constexpr SAVEDPOS kDefaultPosition{10, 10, 600, 400};

void InstallSubclasses()
{
    // WinSubclassWindow returns the procedure that was in place before. CallPrevious in the
    // frame's subclass fetches it from QWL_USER for each message it passes on; while that word is
    // empty, the message goes to WinDefWindowProc instead.
    WinSetWindowPtr(hwndFrame, QWL_USER, reinterpret_cast<PVOID>(WinSubclassWindow(hwndFrame, FrameWndProc)));
    WinSetWindowPtr(hwndMLE, QWL_USER, reinterpret_cast<PVOID>(WinSubclassWindow(hwndMLE, MleWndProc)));
}

void ApplyStoredFont()
{
    // On false fontDlg is left as it was and no font is sent, so the edit control keeps the font
    // it was created with.
    if (ReadSavedFont(&fontDlg))
        WinSendMsg(hwndMLE, MLM_SETFONT, &fontDlg.fAttrs, nullptr);
}

void ApplyStoredPosition()
{
    SAVEDPOS pos;
    // ReadSavedPosition fills pos only when it returns true, so after a failure all four members
    // must come from the default.
    if (!ReadSavedPosition(&pos))
        pos = kDefaultPosition;
    WinSetWindowPos(hwndFrame, NULLHANDLE, pos.x, pos.y, pos.cx, pos.cy, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
}

} // namespace

bool StartUp(int argc, char** argv)
{
    fSearchDlgOpen = 0;
    fSearchThreadRunning = 0;

    hab = WinInitialize(0);
    if (!hab)
        return false;
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "CLIENT", MainWndProc, CS_SIZEREDRAW, 0);

    ULONG flags = kFrameFlags;
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "CLIENT", "Untitled", 0, 0, ID_FRAME, &hwndClient);
    hwndStatus = WinCreateWindow(hwndFrame, WC_STATIC, "", WS_VISIBLE | SS_TEXT | DT_VCENTER, 0, 0, 0, 0, hwndFrame,
                                 HWND_TOP, ID_STATUS, nullptr, nullptr);
    // Created without WS_VISIBLE: PlaceOverwriteField shows or hides it by fOverwrite each time
    // the frame is laid out.
    hwndOverwrite = WinCreateWindow(hwndFrame, WC_STATIC, "OVR", SS_TEXT | DT_VCENTER, 0, 0, 0, 0, hwndFrame,
                                    HWND_TOP, ID_OVERWRITE, nullptr, nullptr);
    // The owner is the client, not the frame, because an owner receives WM_CONTROL: with SS_NOTIFY
    // a click reaches OnControlNotification, which opens the encoding menu.
    hwndEncoding = WinCreateWindow(hwndFrame, WC_STATIC, "UTF-8", WS_VISIBLE | SS_TEXT | SS_NOTIFY | DT_CENTER | DT_VCENTER,
                                   0, 0, 0, 0, hwndClient, HWND_TOP, ID_ENCODING, nullptr, nullptr);
    hwndMLE = WinCreateWindow(hwndClient, WC_MLE, nullptr, WS_VISIBLE | MLS_WORDWRAP | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL,
                              0, 0, 0, 0, hwndClient, HWND_TOP, ID_MLE, nullptr, nullptr);
    // Both windows must exist by now, since each gets its new procedure and its stored old one
    // here.
    InstallSubclasses();

    WinSendMsg(hwndFrame, WM_SETICON, MPFROMLONG(WinLoadPointer(HWND_DESKTOP, 0, ID_FRAME)), nullptr);
    WinSetFocus(HWND_DESKTOP, hwndMLE);

    hwndMenu = WinLoadMenu(hwndFrame, 0, ID_MENUBAR);
    hwndToolbar = WinLoadMenu(hwndFrame, 0, ID_TOOLBAR);
    // Keys for menu commands, beside the edit control's own keys.
    WinSetAccelTable(hab, WinLoadAccelTable(hab, 0, ID_FRAME), hwndFrame);

    // Timer 1 ticks every 300 ms. MainWndProc tells it from the column timer, number 2, by its id,
    // and on each tick refreshes the cursor status and reports journal trouble.
    WinStartTimer(hab, hwndClient, 1, 300);
    ApplyStoredFont();
    WinSendMsg(hwndMLE, MLM_SETWRAP, MPFROMLONG(FALSE), nullptr);
    // Placed once the menus and fields exist, so that FormatFrame can give each of them its row
    // when the frame takes its size.
    ApplyStoredPosition();

    JournalNewDocument();
    // QuorvaneMain has already answered help, version and wrong options from the same arguments;
    // this second parse is for the file and its code page.
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    if (commandLine.file)
        LoadFileAs(commandLine.file, commandLine.codePage);
    OfferRecovery(hwndFrame);
    return true;
}

void RunMessageLoop()
{
    QMSG qmsg;
    // WinGetMsg returns FALSE for WM_QUIT, which ends the loop and lets QuorvaneMain go on to
    // ShutDown.
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
}

void ShutDown()
{
    // A running file search ends with the process, its windows left
    // standing. The process ends here, before anything the worker may still
    // be using is torn down by the exit of the program.
    if (fSearchThreadRunning) {
        // _Exit runs no destructors or atexit handlers and need not write out stdio buffers, so
        // they are flushed first.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // Torn down in the reverse order of StartUp: windows need the queue, and the queue needs the
    // anchor block hab.
    WinDestroyWindow(hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

int QuorvaneMain(int argc, char** argv)
{
    // --help, --version and a wrong option are answered before anything of
    // the window system starts, so they work without a display.
    if (const int status = AnswerCommandLine(ParseCommandLine(argc, argv)); status >= 0)
        return status;
    if (!StartUp(argc, argv)) {
        std::fprintf(stderr, "quorvane: cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 1;
    }
    RunMessageLoop();
    ShutDown();
    return 0;
}
