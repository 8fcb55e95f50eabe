// The file search worker: reads the terms from the dialog, walks the
// directory list and reports each file it reads and each file that matches.
// It keeps its own path buffers and reaches the dialog only by sent
// messages, which the main thread carries out one at a time.
#include "filesearch/filesearch.h"

#include "common/globals.h"
#include "filesearch/searchdlg.h"
#include "filesearch/searchwalk.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

MRESULT SendToDialog(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinSendMsg(hwndThreadTarget, msg, mp1, mp2);
}

SearchTerms QuerySearch()
{
    FSQUERY query{};
    SendToDialog(WM_FS_QUERYSEARCH, &query, nullptr);
    std::vector<std::string> typed;
    for (const CHAR* field : query.szTerm)
        typed.emplace_back(field, strnlen(field, sizeof query.szTerm[0]));
    return MakeSearchTerms(typed, query.fAnd ? SearchMode::And : SearchMode::Or);
}

// The folder the directory list is looked for in; "." when it cannot be told.
std::string CurrentFolder()
{
    ULONG cb = 0;
    if (DosQueryCurrentDir(0, nullptr, &cb) != ERROR_BUFFER_OVERFLOW)
        return ".";
    std::string folder(cb, '\0');
    if (DosQueryCurrentDir(0, folder.data(), &cb) != NO_ERROR)
        return ".";
    folder.resize(cb - 1);
    return folder;
}

// The reason the search could not start, for the status text; empty when
// it ran.
std::string Search()
{
    const SearchTerms terms = QuerySearch();
    SearchEvents events;
    events.reading = [](const std::string& upperPath) { SendToDialog(WM_FS_STATUS, MPFROMP(upperPath.c_str()), nullptr); };
    events.found = [](const std::string& path, const std::string& upperPath) {
        SendToDialog(WM_FS_FOUND, MPFROMP(path.c_str()), MPFROMP(upperPath.c_str()));
    };
    const APIRET rc = RunFileSearch(kDirListName, terms, events);
    if (rc == NO_ERROR)
        return {};
    // Started from a desktop, the program runs in the home folder, where a
    // list is seldom found: say which folder was looked in and why it failed.
    const std::string reason = DosErrorText(rc);
    return std::string("Cannot read ") + kDirListName + " in " + CurrentFolder() + ": " + reason;
}

} // namespace

void FileSearchThread(void*)
{
    fSearchThreadRunning = 1;
    std::string failure;
    try {
        failure = Search();
    } catch (...) {
        // Out of memory: the search ends early, and the dialog is freed all the same.
    }
    // Emptied at the end, unless the search could not start: then it says
    // why until the next search.
    SendToDialog(WM_FS_STATUS, MPFROMP(failure.c_str()), nullptr);
    hwndThreadTarget = NULLHANDLE;
    fSearchThreadRunning = 0;
}
