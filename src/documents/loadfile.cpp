// Loading a file into the editor as the current document.
#include "busyyield.h"
#include "documents.h"
#include "folders.h"

#include "htmlconvert.h"
#include "interruptedsave.h"
#include "journal.h"
#include "knownfile.h"
#include "common/globals.h"

#include "codepages.h"
#include "pmdos.h"
#include "pmmle.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr ULONG kTransferSize = 0x8FFF; // the transfer buffer
constexpr ULONG kChunkSize = 0x8000;    // asked of each read
constexpr PCSZ kTooLarge = "File too large for MLE";

// A file at least this large is read with the window kept painted, the first
// screen shown as soon as the first chunk is in, and after that chunk in
// reads this large: the per-read costs then vanish beside the copying.
constexpr LONGLONG kLargeFile = LONGLONG{4} << 20;
constexpr ULONG kLargeChunk = ULONG{1} << 20;

// How a load ended: the whole file is in, nothing changed (the file could not
// be opened), or the old text is gone and the new one holds only part of the file.
enum class Loaded { Whole, Nothing, Fragment };

// Formats into a buffer sized for any path, so no text is ever cut short or
// written past its end.
template <typename... Args>
void SetStatus(PCSZ format, Args... args)
{
    char text[PATH_MAX + 128];
    std::snprintf(text, sizeof text, format, args...);
    WinSetWindowText(hwndStatus, text);
}

// After Open has emptied the editor, a silent failure would look like an
// empty file: say why instead.
void ReportFailure(PCSZ verb, PCSZ path, PCSZ reason)
{
    SetStatus(" Cannot %s %s: %s", verb, path, reason);
}

void EmptyText()
{
    auto length = LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, nullptr, nullptr));
    WinSendMsg(hwndMLE, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(length));
}

void SetImportBuffer(PVOID buffer, ULONG size)
{
    WinSendMsg(hwndMLE, MLM_SETIMPORTEXPORT, buffer, MPFROMLONG(size));
}

// Imports count bytes of the import buffer at *ipt. False when the control
// refused some of them; it has then told the main window, which shows
// "File too large for MLE".
bool Import(IPT* ipt, ULONG count)
{
    return LONGFROMMR(WinSendMsg(hwndMLE, MLM_IMPORT, ipt, MPFROMLONG(count))) == count;
}

// Chunks until a short one ends the file. A failed read, or a chunk the
// control refuses, ends the loop at once: reading on would only repeat the
// refusal (and its message) for every chunk that follows. So does Esc during
// the read of a large file.
Loaded LoadPlainFile(PCSZ path, bool large)
{
    HFILE hf;
    ULONG action;
    APIRET rc = DosOpen(path, &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                        OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, nullptr);
    if (rc != NO_ERROR) {
        ReportFailure("open", path, DosErrorText(rc));
        return Loaded::Nothing;
    }
    const ULONG bufferSize = large ? kLargeChunk : kTransferSize;
    PVOID buffer = nullptr;
    rc = DosAllocMem(&buffer, bufferSize, PAG_READ | PAG_WRITE | PAG_COMMIT);
    if (rc != NO_ERROR) {
        ReportFailure("load", path, DosErrorText(rc));
        DosClose(hf);
        return Loaded::Nothing;
    }
    EmptyText();
    SetImportBuffer(buffer, bufferSize);

    BusyYield yield(large);
    Loaded result = Loaded::Whole;
    IPT ipt = -1;
    ULONG ask = kChunkSize;
    ULONG cbRead = 0;
    for (;;) {
        // Straight into the control's storage where it lends room: the
        // bytes then go in without a copy. Else through our own buffer.
        PVOID into = PVOIDFROMMR(WinSendMsg(hwndMLE, MLM_QUERYIMPORTROOM, MPFROMLONG(ask), nullptr));
        if (!into)
            into = buffer;
        SetImportBuffer(into, ask);
        rc = DosRead(hf, into, ask, &cbRead);
        if (rc != NO_ERROR) {
            ReportFailure("read", path, DosErrorText(rc));
            result = Loaded::Fragment;
            break;
        }
        JournalLoadedBytes(into, cbRead);
        const bool whole = Import(&ipt, cbRead);
        SetStatus(" File: %s   Bytes read:%d", path, ipt);
        if (!whole) {
            ReportFailure("load", path, kTooLarge);
            result = Loaded::Fragment;
            break;
        }
        if (cbRead < ask)
            break;
        if (yield.StopAsked()) {
            SetStatus(" Stopped reading %s   Bytes read:%d", path, ipt);
            result = Loaded::Fragment;
            break;
        }
        if (large)
            ask = kLargeChunk;
    }

    DosClose(hf);
    DosFreeMem(buffer);
    return result;
}

// An HTML page is read whole, converted, and handed over in one import. This
// branch leaves the status line alone unless the page cannot be loaded.
Loaded LoadHtmlFile(PCSZ path)
{
    HtmlText text;
    std::string error;
    if (!ReadHtmlFileConverted(path, text, error)) {
        ReportFailure("open", path, error.c_str());
        return Loaded::Nothing;
    }
    // The control counts in positions of 31 bits: a text it cannot count is
    // handed over in pieces, and the piece past its limit is refused as any
    // text too large. Every other text goes in with one import.
    EmptyText();
    IPT ipt = -1;
    std::size_t done = 0;
    do {
        const auto count = static_cast<ULONG>(std::min<std::size_t>(text.size() - done, MLE_TEXTLIMIT));
        SetImportBuffer(const_cast<char*>(text.data() + done), count);
        JournalLoadedBytes(text.data() + done, count);
        if (!Import(&ipt, count)) {
            ReportFailure("load", path, kTooLarge);
            return Loaded::Fragment;
        }
        done += count;
    } while (done < text.size());
    return Loaded::Whole;
}

// A file the user may not write is told at its load, not first at a Save:
// the load's report (a page's branch gives none) says "read-only".
void TellReadOnly(PCSZ path, bool html)
{
    std::string text(static_cast<std::size_t>(WinQueryWindowTextLength(hwndStatus)) + 1, '\0');
    text.resize(static_cast<std::size_t>(WinQueryWindowText(hwndStatus, static_cast<LONG>(text.size()), text.data())));
    if (html)
        text = std::string(" File: ") + path;
    WinSetWindowText(hwndStatus, (text + "   read-only").c_str());
}

void StartFreshUndoHistory()
{
    WinSendMsg(hwndMLE, MLM_RESETUNDO, nullptr, nullptr);
}

bool StartsWithUtf16Mark()
{
    CHAR start[3] = "";
    WinQueryWindowText(hwndMLE, sizeof start, start);
    return (start[0] == '\xFF' && start[1] == '\xFE') || (start[0] == '\xFE' && start[1] == '\xFF');
}

// The bytes decide how the new text is read, unless the user named the
// encoding: UTF-8 when they are valid or mostly UTF-8, else the page the
// control's detector names. When told, a text read in anything but UTF-8
// says so after the load's own status text.
void ChooseCodePage(ULONG given, bool tell)
{
    const ULONG codePage = LONGFROMMR(WinSendMsg(hwndMLE, MLM_SETCODEPAGE, MPFROMLONG(given), nullptr));
    if (!tell || given != 0 || codePage == MLE_CP_UTF8)
        return;
    const codepage::Page* page = codepage::Find(codePage);
    CHAR status[PATH_MAX + 128] = "";
    WinQueryWindowText(hwndStatus, sizeof status, status);
    std::string text = status;
    if (StartsWithUtf16Mark())
        text += std::string("   UTF-16 is not edited as text: shown as bytes in ") + (page ? page->name : "CP850");
    else
        text += std::string("   Not UTF-8: shown as ") + (page ? page->name : "?");
    WinSetWindowText(hwndStatus, text.c_str());
}

} // namespace

bool PathFitsToOpen(PCSZ path)
{
    if (std::strlen(path) < CCHMAXPATH)
        return true;
    ReportFailure("open", path, kPathTooLong);
    return false;
}

bool LoadFile(PCSZ path)
{
    return LoadFileAs(path, 0);
}

bool LoadFileAs(PCSZ path, ULONG codePage)
{
    // Looked at before it is read, so that a change made while it is read
    // counts as a change when the text is saved.
    FILEIDENTITY identity;
    const bool identified = DosQueryFileIdentity(path, &identity) == NO_ERROR;
    JournalLoadStarting();
    const bool html = IsHtmlPath(path);
    const bool large = identified && identity.size >= kLargeFile;
    const Loaded loaded = !PathFitsToOpen(path) ? Loaded::Nothing
                          : html                ? LoadHtmlFile(path)
                                                : LoadPlainFile(path, large);
    switch (loaded) {
    case Loaded::Whole:
        if (identified)
            NoteDocumentFile(path, identity);
        else
            ForgetDocumentFile();
        WinSetWindowText(hwndFrame, path);
        fHasFile = 1;
        RememberFolderOf(path);
        fHtmlConverted = html ? 1 : 0;
        // An HTML page leaves the status line alone; the encoding's field names it.
        ChooseCodePage(codePage, !html);
        StartFreshUndoHistory();
        fModified = 0;
        OfferInterruptedSaves(path);
        if (!DosQueryWritable(path))
            TellReadOnly(path, html);
        break;
    case Loaded::Fragment:
        // Part of a file under no name: no Save can cut either file short
        // with it, and leaving asks about it.
        WinSetWindowText(hwndFrame, "Untitled");
        ForgetDocumentFile();
        fHasFile = 0;
        fHtmlConverted = 0;
        ChooseCodePage(codePage, false);
        StartFreshUndoHistory();
        fModified = 1;
        break;
    case Loaded::Nothing:
        fModified = 0;
        break;
    }
    JournalLoadEnded(path, identified ? &identity : nullptr, loaded == Loaded::Whole, loaded != Loaded::Nothing);
    return loaded != Loaded::Nothing;
}
