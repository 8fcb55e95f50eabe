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

void Search()
{
    const SearchTerms terms = QuerySearch();
    SearchEvents events;
    events.reading = [](const std::string& upperPath) { SendToDialog(WM_FS_STATUS, MPFROMP(upperPath.c_str()), nullptr); };
    events.found = [](const std::string& path, const std::string& upperPath) {
        SendToDialog(WM_FS_FOUND, MPFROMP(path.c_str()), MPFROMP(upperPath.c_str()));
    };
    // A missing list ends the search at once, without a word.
    RunFileSearch(kDirListName, terms, events);
}

} // namespace

void FileSearchThread(void*)
{
    fSearchThreadRunning = 1;
    try {
        Search();
    } catch (...) {
        // Out of memory: the search ends early, and the dialog is freed all the same.
    }
    SendToDialog(WM_FS_STATUS, MPFROMP(""), nullptr);
    hwndThreadTarget = NULLHANDLE;
    fSearchThreadRunning = 0;
}
