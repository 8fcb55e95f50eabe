// Loading a file into the editor as the current document.
#include "documents.h"

#include "htmlconvert.h"
#include "common/globals.h"

#include "pmdos.h"
#include "pmmle.h"

#include <climits>
#include <cstdio>
#include <string>

namespace {

constexpr ULONG kTransferSize = 0x8FFF; // the transfer buffer
constexpr ULONG kChunkSize = 0x8000;    // asked of each read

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
// empty file: say why instead. Text and title stay as they were.
void ReportFailure(PCSZ verb, PCSZ path, APIRET rc)
{
    SetStatus(" Cannot %s %s: %s", verb, path, DosErrorText(rc));
}

void ReplaceText(PVOID buffer, ULONG size)
{
    auto length = LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYTEXTLENGTH, nullptr, nullptr));
    WinSendMsg(hwndMLE, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(length));
    WinSendMsg(hwndMLE, MLM_SETIMPORTEXPORT, buffer, MPFROMLONG(size));
}

void LoadPlainFile(PCSZ path)
{
    HFILE hf;
    ULONG action;
    APIRET rc = DosOpen(path, &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                        OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, nullptr);
    if (rc != NO_ERROR) {
        ReportFailure("open", path, rc);
        return;
    }
    PVOID buffer = nullptr;
    rc = DosAllocMem(&buffer, kTransferSize, PAG_READ | PAG_WRITE | PAG_COMMIT);
    if (rc != NO_ERROR) {
        DosClose(hf);
        ReportFailure("load", path, rc);
        return;
    }
    ReplaceText(buffer, kTransferSize);

    IPT ipt = -1;
    ULONG cbRead = 0;
    do {
        rc = DosRead(hf, buffer, kChunkSize, &cbRead);
        if (rc != NO_ERROR)
            cbRead = 0;
        WinSendMsg(hwndMLE, MLM_IMPORT, &ipt, MPFROMLONG(cbRead));
        SetStatus(" File: %s   Bytes read:%d", path, ipt);
    } while (cbRead == kChunkSize);

    // A read that failed part-way leaves a partial text: keeping the old
    // title keeps a later Save from cutting the file short.
    if (rc != NO_ERROR)
        ReportFailure("read", path, rc);
    else
        WinSetWindowText(hwndFrame, path);
    DosClose(hf);
    DosFreeMem(buffer);
}

// An HTML page is read whole, converted, and handed over in one import. This
// branch leaves the status line alone unless the page cannot be read.
void LoadHtmlFile(PCSZ path)
{
    HtmlText text;
    std::string error;
    if (!ReadHtmlFileConverted(path, text, error)) {
        SetStatus(" Cannot open %s: %s", path, error.c_str());
        return;
    }
    ReplaceText(const_cast<char*>(text.data()), static_cast<ULONG>(text.size()));
    IPT ipt = -1;
    WinSendMsg(hwndMLE, MLM_IMPORT, &ipt, MPFROMLONG(static_cast<ULONG>(text.size())));
    WinSetWindowText(hwndFrame, path);
}

} // namespace

void LoadFile(PCSZ path)
{
    if (IsHtmlPath(path))
        LoadHtmlFile(path);
    else
        LoadPlainFile(path);
    fModified = 0;
}
