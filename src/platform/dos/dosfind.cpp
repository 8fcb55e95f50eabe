// DosFindFirst, DosFindNext and DosFindClose over readdir and fnmatch.
#include "dosinternal.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <mutex>
#include <string>
#include <unordered_map>

using namespace dosimpl;

namespace {

// Lists the files of one directory that match a wildcard pattern, one per call. DosFindFirst
// splits the spec, opens the directory and stores a Search; Next then reads on from the same
// stream for it and for DosFindNext, until ERROR_NO_MORE_FILES. Searches live in a map behind a
// mutex, except the one for HDIR_SYSTEM, which each thread has for itself. Copies of a Search
// share one DIR pointer and nothing closes it automatically, so exactly one copy must reach Close.
struct Search {
    DIR* dir = nullptr;
    std::string pattern;
    ULONG attribute = FILE_NORMAL;
};

std::mutex searchMutex;
std::unordered_map<HDIR, Search> searches; // by handle; HDIR_SYSTEM lives per thread
HDIR nextSearch = 2;
thread_local Search systemSearch;

void Close(Search& s)
{
    if (s.dir)
        ::closedir(s.dir);
    // A null dir marks the search as closed: Next then reports an invalid handle, and a second
    // Close does nothing.
    s.dir = nullptr;
}

// The next entry that matches, filled into the caller's record.
APIRET Next(Search& s, PVOID findBuf, ULONG cbBuf, ULONG* pcFileNames)
{
    if (pcFileNames)
        *pcFileNames = 0;
    if (!s.dir)
        return Fail(ERROR_INVALID_HANDLE, 0);
    if (!findBuf || cbBuf < sizeof(FILEFINDBUF3))
        return Fail(ERROR_INVALID_PARAMETER, 0);
    while (dirent* e = ::readdir(s.dir)) {
        const char* name = e->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        // fnmatch without flags lets "*" match a leading dot, so hidden names must be dropped
        // here.
        if (name[0] == '.' && !(s.attribute & FILE_HIDDEN))
            continue;
        if (::fnmatch(s.pattern.c_str(), name, 0) != 0)
            continue;
        struct stat st;
        // A link whose target is missing fails here and is skipped.
        if (::fstatat(::dirfd(s.dir), name, &st, 0) != 0) // follows links: a link counts as what it names
            continue;
        bool isDir = S_ISDIR(st.st_mode);
        // Directories come in addition to regular files, and only on request; FIFOs, sockets and
        // devices are never listed.
        if (!(S_ISREG(st.st_mode) || (isDir && (s.attribute & FILE_DIRECTORY))))
            continue;
        size_t len = std::strlen(name);
        // cchName is a single byte, so 255 is the longest length it can hold.
        if (len > 255)
            continue;
        FILESTATUS3 fs;
        FillStatus(name, st, &fs);
        auto* buf = static_cast<FILEFINDBUF3*>(findBuf);
        *buf = {};
        buf->fdateCreation = fs.fdateCreation;
        buf->ftimeCreation = fs.ftimeCreation;
        buf->fdateLastAccess = fs.fdateLastAccess;
        buf->ftimeLastAccess = fs.ftimeLastAccess;
        buf->fdateLastWrite = fs.fdateLastWrite;
        buf->ftimeLastWrite = fs.ftimeLastWrite;
        buf->cbFile = fs.cbFile;
        buf->cbFileAlloc = fs.cbFileAlloc;
        buf->attrFile = fs.attrFile;
        buf->cchName = static_cast<BYTE>(len);
        std::memcpy(buf->achName, name, len + 1);
        if (pcFileNames)
            *pcFileNames = 1;
        return NO_ERROR;
    }
    return Fail(ERROR_NO_MORE_FILES, 0);
}

} // namespace

// On entry *phdir selects the search: HDIR_SYSTEM, HDIR_CREATE for a new handle, or an existing
// handle to restart. When nothing matches, the search still stays open until DosFindClose.
APIRET DosFindFirst(PCSZ fileSpec, HDIR* phdir, ULONG attribute, PVOID findBuf, ULONG cbBuf, ULONG* pcFileNames,
                    ULONG infoLevel)
{
    if (pcFileNames)
        *pcFileNames = 0;
    if (!fileSpec || !phdir || infoLevel != FIL_STANDARD)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    std::string fullPattern = fileSpec;
    auto slash = fullPattern.find_last_of('/');
    std::string dirPath = slash == std::string::npos ? "." : slash == 0 ? "/" : fullPattern.substr(0, slash);
    std::string pattern = slash == std::string::npos ? fullPattern : fullPattern.substr(slash + 1);
    // To fnmatch "*.*" requires a dot and would miss a name like "README". An empty pattern comes
    // from a spec ending in '/'.
    if (pattern.empty() || pattern == "*.*") {
        // GCC 12 at -O3 warns that the string's copy may overlap itself: a
        // false positive of its -Wrestrict on an inlined std::string
        // assignment (GCC bug 105329); a literal cannot overlap the string.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        pattern = "*";
#pragma GCC diagnostic pop
    }

    Search s;
    s.pattern = pattern;
    s.attribute = attribute;
    s.dir = ::opendir(dirPath.c_str());
    // The old search has not been touched yet, so a failed open leaves it usable.
    if (!s.dir) {
        int err = errno;
        return err == ENOENT || err == ENOTDIR ? Fail(ERROR_PATH_NOT_FOUND, err) : FailErrno(err);
    }
    Search* slot;
    if (*phdir == HDIR_SYSTEM) {
        Close(systemSearch);
        systemSearch = s;
        slot = &systemSearch;
    } else {
        std::lock_guard lock(searchMutex);
        if (*phdir != HDIR_CREATE) {
            auto it = searches.find(*phdir);
            if (it == searches.end()) {
                // The new stream is not stored anywhere yet, so it must be closed here or it would
                // leak.
                Close(s);
                return Fail(ERROR_INVALID_HANDLE, 0);
            }
            Close(it->second);
            it->second = s;
            slot = &it->second;
        } else {
            // Passes over the reserved values and handles still in use.
            while (nextSearch <= HDIR_SYSTEM || nextSearch == HDIR_CREATE || searches.count(nextSearch))
                ++nextSearch;
            *phdir = nextSearch++;
            slot = &searches.emplace(*phdir, s).first->second;
        }
    }
    // The slot of another handle is only touched by its own user, so the
    // search runs outside the lock.
    return Next(*slot, findBuf, cbBuf, pcFileNames);
}

APIRET DosFindNext(HDIR hdir, PVOID findBuf, ULONG cbBuf, ULONG* pcFileNames)
{
    if (hdir == HDIR_SYSTEM)
        return Next(systemSearch, findBuf, cbBuf, pcFileNames);
    Search* slot;
    {
        std::lock_guard lock(searchMutex);
        auto it = searches.find(hdir);
        if (it == searches.end()) {
            if (pcFileNames)
                *pcFileNames = 0;
            return Fail(ERROR_INVALID_HANDLE, 0);
        }
        // Pointers to unordered_map elements survive inserts and rehashing, so the slot stays
        // valid after the lock is released, until its own entry is erased.
        slot = &it->second;
    }
    return Next(*slot, findBuf, cbBuf, pcFileNames);
}

APIRET DosFindClose(HDIR hdir)
{
    if (hdir == HDIR_SYSTEM) {
        if (!systemSearch.dir)
            return Fail(ERROR_INVALID_HANDLE, 0);
        Close(systemSearch);
        return NO_ERROR;
    }
    std::lock_guard lock(searchMutex);
    auto it = searches.find(hdir);
    if (it == searches.end())
        return Fail(ERROR_INVALID_HANDLE, 0);
    // Erasing the entry would not close the stream, so this must come first.
    Close(it->second);
    searches.erase(it);
    return NO_ERROR;
}
