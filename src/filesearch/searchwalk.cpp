// The directory list, the files of each listed directory, and the search
// that reads them one after another.
#include "filesearch/searchwalk.h"

#include "textutil/strutil.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// Compared exactly, against an upper-cased path, so entries must be upper case. The size must
// equal the number of entries: a spare element would be an empty view, which is found in every
// path and would exclude every file.
constexpr std::array<std::string_view, 15> kExcludedExtensions = {
    ".EXE", ".DLL", ".GIF", ".JPG", ".BMP", ".TIF", ".XLS", ".DBF",
    ".TMP", ".SYS", ".DRV", ".HLP", ".INF", ".DB",  ".CLA",
};

constexpr ULONG kLineReadSize = 64 * 1024;

} // namespace

bool DirectoryFromLine(std::string_view line, std::string* dir)
{
    // The path ends at a NUL, as any path handed to the system does.
    line = line.substr(0, std::min(line.size(), line.find('\0')));
    // The + 1 stands for the line end already cut off: "/ab" gives 3 + 1 = 4 and is ignored,
    // "/abc" gives 5 and is kept. This also keeps back() below from seeing an empty line.
    if (line.size() + 1 <= 4)
        return false;
    if (line.back() == '/')
        line.remove_suffix(1);
    dir->assign(line);
    return true;
}

// A match anywhere counts, so "/SRC/MY.INFO/A.TXT" is excluded through ".INF".
bool IsExcludedPath(std::string_view upperPath)
{
    for (std::string_view extension : kExcludedExtensions)
        if (upperPath.find(extension) != std::string_view::npos)
            return true;
    return false;
}

LineReader::~LineReader()
{
    if (open_)
        DosClose(hf_);
}

APIRET LineReader::Open(PCSZ path)
{
    const APIRET rc = OpenSearchFile(path, &hf_);
    open_ = rc == NO_ERROR;
    return rc;
}

// Drops the bytes of lines already returned, keeps the unfinished line at the front and appends
// one read behind it. A failed or short read sets atEnd_, so no further read follows; false means
// nothing was added.
bool LineReader::Fill()
{
    if (atEnd_ || !open_)
        return false;
    pending_.erase(0, start_);
    start_ = 0;
    const std::size_t had = pending_.size();
    pending_.resize(had + kLineReadSize);
    ULONG got = 0;
    if (DosRead(hf_, pending_.data() + had, kLineReadSize, &got) != NO_ERROR)
        got = 0;
    pending_.resize(had + got);
    atEnd_ = got < kLineReadSize;
    return got > 0;
}

bool LineReader::Next(std::string* line)
{
    std::size_t searched = start_;
    for (;;) {
        const std::size_t lf = pending_.find('\n', searched);
        if (lf != std::string::npos) {
            std::size_t end = lf;
            // Without the end > start_ test, an LF at offset 0 would index before the buffer.
            if (end > start_ && pending_[end - 1] == '\r')
                --end;
            line->assign(pending_, start_, end - start_);
            start_ = lf + 1;
            return true;
        }
        // With start_ at 100 and 150 bytes held, the 50 bytes left hold no LF; Fill moves them to
        // offset 0, so the search resumes at 50 and long lines are not scanned again.
        searched = pending_.size() - start_; // offsets move when Fill drops what was read
        if (!Fill()) {
            if (start_ == pending_.size())
                return false;
            // No LF follows here, so a CR at the very end stays in the line.
            line->assign(pending_, start_, std::string::npos);
            start_ = pending_.size();
            return true;
        }
    }
}

APIRET OpenSearchFile(PCSZ path, HFILE* phf)
{
    ULONG action;
    // Never creates a file: a missing path is an error.
    return DosOpen(path, phf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                   OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, nullptr);
}

APIRET ForEachSearchFile(PCSZ dirList,
                         const std::function<void(const std::string& path, const std::string& upperPath)>& visit)
{
    LineReader list;
    if (APIRET rc = list.Open(dirList); rc != NO_ERROR)
        return rc;
    std::string line, dir, pattern, path, upperPath;
    char count[32];
    while (list.Next(&line)) {
        Trace("---");
        Trace(line.c_str());
        if (!DirectoryFromLine(line, &dir))
            continue;
        Trace(dir.c_str());
        pattern = dir + "/*.*";
        Trace(pattern.c_str());

        HDIR hdir = HDIR_SYSTEM;
        FILEFINDBUF3 entry;
        // Both the number of entries asked for and the number returned; entry has room for one, so
        // the loop takes one at a time.
        ULONG found = 1;
        // A directory that cannot be searched just skips the loop, and the walk goes on with the
        // next line.
        APIRET rc = DosFindFirst(pattern.c_str(), &hdir, FILE_NORMAL, &entry, sizeof entry, &found, FIL_STANDARD);
        std::snprintf(count, sizeof count, "# files : %u", found);
        Trace(count);
        for (; rc == NO_ERROR && found == 1; rc = DosFindNext(hdir, &entry, sizeof entry, &found)) {
            path.assign(dir).append("/").append(entry.achName);
            Trace("- found file -");
            Trace(path.c_str());
            upperPath = path;
            UpperCaseAZ(upperPath);
            if (!IsExcludedPath(upperPath))
                visit(path, upperPath);
        }
        DosFindClose(hdir);
    }
    return NO_ERROR;
}

APIRET RunFileSearch(PCSZ dirList, const SearchTerms& terms, const SearchEvents& events)
{
    FileMatcher matcher(terms);
    return ForEachSearchFile(dirList, [&](const std::string& path, const std::string& upperPath) {
        HFILE hf;
        // A file that cannot be opened is passed over without any event.
        if (OpenSearchFile(path.c_str(), &hf) != NO_ERROR)
            return;
        Trace("file process");
        Trace(upperPath.c_str());
        if (events.reading)
            events.reading(upperPath);
        const bool matches = matcher.MatchFile(hf);
        // Closed before found is called, so the file is not held open while the receiver handles
        // the result.
        DosClose(hf);
        if (matches && events.found)
            events.found(path, upperPath);
    });
}
