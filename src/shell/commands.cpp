// The command table of the menus and the toolbar.
#include "commands.h"
#include "encoding.h"

#include "documents/documents.h"
#include "documents/journal.h"
#include "editing/editing.h"
#include "common/globals.h"
#include "common/msgbox.h"
#include "filesearch/filesearch.h"
#include "settings.h"
#include "shell.h"

#include "pmdlg.h"
#include "pmmenu.h"
#include "pmmle.h"
#include "pmres.h"

#include <utility>
#include <vector>

namespace {

// A new document has no file, and nothing before it can be undone.
void NewDocument()
{
    WinSetWindowText(hwndMLE, "");
    WinSendMsg(hwndMLE, MLM_RESETUNDO, nullptr, nullptr);
    WinSetWindowText(hwndFrame, "Untitled");
    fHasFile = 0;
    fHtmlConverted = 0;
    JournalNewDocument();
}

// Empties the editor before the dialog, but keeps the text aside: when no
// file is loaded (the dialog was cancelled, or the chosen file could not be
// read) the text comes back with its undo history, cursor and scroll
// position, and so does the modified flag, so no Save writes an emptied
// text over the file.
void OpenDocument(HWND hwnd)
{
    const ULONG modified = fModified;
    WinSendMsg(hwndMLE, MLM_SETTEXTASIDE, nullptr, nullptr);
    const bool loaded = OpenFileDlg(hwnd);
    if (LONGFROMMR(WinSendMsg(hwndMLE, MLM_RESTORETEXTASIDE, MPFROMLONG(loaded ? FALSE : TRUE), nullptr)))
        fModified = modified;
}

// A found file replaces the text as Open does: not while the HTML clean-up
// is changing it, and only after the save-changes question, so unsaved text
// is never lost. A path that cannot be loaded is refused before the question.
void LoadFoundFile(PCSZ path)
{
    if (fCleaningText) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
        return;
    }
    if (!PathFitsToOpen(path) || !AskSaveChanges(hwndClient))
        return;
    LoadFile(path);
}

// The desktop owns the dialog, so the main window stays usable while it is
// up; the main window then becomes its owner, only to keep it above.
void OpenFileSearch()
{
    static FILESEARCHPARAMS params{LoadFoundFile, ReadSavedSearchSize, WriteSavedSearchSize, NULLHANDLE};
    params.hwndMain = hwndFrame;
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, FileSearchDlgProc, 0, IDD_FILESEARCH, &params);
}

void ToggleWordWrap()
{
    fWordWrap = fWordWrap ? 0 : 1;
    WinSendMsg(hwndMLE, MLM_SETWRAP, MPFROMLONG(fWordWrap), nullptr);
}

// What a command returns when WM_COMMAND goes on to the default processing.
constexpr std::optional<MRESULT> kCarryOn = std::nullopt;
// What a command returns when the user declined the save-changes question.
constexpr std::optional<MRESULT> kAbandoned = MRESULT(nullptr);

std::optional<MRESULT> NewCommand(HWND)
{
    if (!AskSaveChanges(hwndClient))
        return kAbandoned;
    NewDocument();
    return kCarryOn;
}

// While a file search runs, Exit does nothing.
std::optional<MRESULT> ExitCommand(HWND)
{
    if (fSearchThreadRunning)
        return kCarryOn;
    if (!AskSaveChanges(hwndClient))
        return kAbandoned;
    WinSendMsg(hwndClient, WM_CLOSE, nullptr, nullptr);
    return kCarryOn;
}

std::optional<MRESULT> OpenCommand(HWND hwnd)
{
    if (!AskSaveChanges(hwndClient))
        return kAbandoned;
    OpenDocument(hwnd);
    return kCarryOn;
}

std::optional<MRESULT> SaveCommand(HWND)
{
    if (!SaveDocument(hwndClient))
        return SaveFailedResult();
    return kCarryOn;
}

std::optional<MRESULT> SaveAsCommand(HWND)
{
    SaveFileAs(hwndClient);
    return kCarryOn;
}

// The edit commands are the edit control's own.
constexpr std::pair<USHORT, ULONG> kEditorMessages[] = {
    {IDM_UNDO, MLM_UNDO},   {IDM_REDO, MLM_REDO},   {IDM_CUT, MLM_CUT},     {IDM_COPY, MLM_COPY},
    {IDM_PASTE, MLM_PASTE}, {IDM_CLEAR, MLM_CLEAR}, {IDM_SELECTALL, MLM_SELECTALL},
};

template <USHORT id>
std::optional<MRESULT> EditorCommand(HWND)
{
    WinSendMsg(hwndMLE, EditorMessageOf(id), nullptr, nullptr);
    return kCarryOn;
}

template <void (*command)()>
std::optional<MRESULT> EditingCommand(HWND)
{
    command();
    return kCarryOn;
}

std::optional<MRESULT> FontCommand(HWND)
{
    SelectFont(hwndMLE);
    return kCarryOn;
}

std::optional<MRESULT> AboutCommand(HWND)
{
    WinSetWindowText(hwndStatus, "Quorvane 1.1");
    return kCarryOn;
}

std::optional<MRESULT> WordWrapCommand(HWND)
{
    ToggleWordWrap();
    return kCarryOn;
}

// One file search dialog at a time; asked for again, it comes to the front.
std::optional<MRESULT> FileSearchCommand(HWND)
{
    if (!fSearchDlgOpen)
        OpenFileSearch();
    else
        ActivateFileSearchDlg();
    return kCarryOn;
}

constexpr bool kReplacesText = true;
constexpr bool kSavesText = true;

const CommandRow kCommandRows[] = {
    {IDM_NEW, NewCommand, kReplacesText},
    {IDM_OPEN, OpenCommand, kReplacesText},
    {IDM_SAVE, SaveCommand, kSavesText},
    {IDM_SAVEAS, SaveAsCommand, kSavesText},
    {IDM_EXIT, ExitCommand, false},
    {IDM_UNDO, EditorCommand<IDM_UNDO>, false},
    {IDM_REDO, EditorCommand<IDM_REDO>, false},
    {IDM_CUT, EditorCommand<IDM_CUT>, false},
    {IDM_COPY, EditorCommand<IDM_COPY>, false},
    {IDM_PASTE, EditorCommand<IDM_PASTE>, false},
    {IDM_CLEAR, EditorCommand<IDM_CLEAR>, false},
    {IDM_SELECTALL, EditorCommand<IDM_SELECTALL>, false},
    {IDM_WORDWRAP, WordWrapCommand, false},
    {IDM_FIND, EditingCommand<FindCommand>, false},
    {IDM_FINDAGAIN, EditingCommand<FindAgainCommand>, false},
    {IDM_REPLACE, EditingCommand<ReplaceCommand>, kReplacesText},
    {IDM_FONT, FontCommand, false},
    {IDM_HTMLCLEAN, EditingCommand<HtmlCleanCommand>, false},
    {IDM_FILESEARCH, FileSearchCommand, false},
    {IDM_ABOUT, AboutCommand, false},
};

const CommandRow* FindCommandRow(USHORT id)
{
    for (const CommandRow& row : kCommandRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

constexpr PCSZ kSaveRefusedStatus = "HTML clean-up running: the text can be saved once it ends";

// While the HTML clean-up runs, commands that would put other text in its
// place, or save a half-cleaned text, do nothing but sound the alarm (the
// status line says why). The save that the save-changes question asks for
// (Exit, closing the window) waits for the clean-up to end instead: the user
// has asked for the text to be kept.
bool RefusedWhileCleaning(const CommandRow& command, USHORT source)
{
    if (!fCleaningText || !command.refusedWhileCleaning)
        return false;
    if (command.id == IDM_SAVE && source == CMDSRC_OTHER && WaitForHtmlCleanUp())
        return false;
    WinAlarm(HWND_DESKTOP, WA_WARNING);
    if (command.id == IDM_SAVE || command.id == IDM_SAVEAS)
        WinSetWindowText(hwndStatus, kSaveRefusedStatus);
    return true;
}

} // namespace

const std::span<const CommandRow> kCommands{kCommandRows};

ULONG EditorMessageOf(USHORT id)
{
    for (const auto& [command, message] : kEditorMessages)
        if (command == id)
            return message;
    return 0;
}

void ShowEditContextMenu(HWND hwnd, MPARAM mp1)
{
    const MENUTEMPLATE* menu = ResFindMenu(ID_CONTEXTMENU);
    if (!menu)
        return;
    std::vector<MENUTEMPLATEITEM> items(menu->items, menu->items + menu->count);
    for (MENUTEMPLATEITEM& item : items) {
        const ULONG message = EditorMessageOf(static_cast<USHORT>(item.id));
        if (message && !LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYENABLED, MPFROMLONG(message), nullptr)))
            item.afAttribute |= MIA_DISABLED;
    }
    // The encodings last, so that the keyboard reaches them too (Menu key, Shift+F10).
    items.push_back({MIS_SEPARATOR, MIA_DISABLED, MID_NONE, nullptr, nullptr});
    items.push_back({MIS_TEXT | MIS_SUBMENU, 0, static_cast<SHORT>(IDM_ENCODINGMENU), "E~ncoding", &EncodingMenu()});
    const MENUTEMPLATE shown{menu->id, items.data(), static_cast<ULONG>(items.size())};
    WinPopupMenu(hwndMLE, hwnd, &shown, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
}

MRESULT RunCommand(HWND hwnd, USHORT id, MPARAM mp1, MPARAM mp2)
{
    // Not while the HTML clean-up writes characters in the encoding it found.
    if (IsEncodingCommand(id)) {
        if (fCleaningText)
            WinAlarm(HWND_DESKTOP, WA_WARNING);
        else
            ChooseEncoding(id);
        return nullptr;
    }
    if (const CommandRow* command = FindCommandRow(id)) {
        if (RefusedWhileCleaning(*command, SHORT1FROMMP(mp2)))
            return command->id == IDM_SAVE ? SaveFailedResult() : nullptr;
        if (std::optional<MRESULT> result = command->run(hwnd))
            return *result;
    }
    return WinDefWindowProc(hwnd, WM_COMMAND, mp1, mp2);
}
