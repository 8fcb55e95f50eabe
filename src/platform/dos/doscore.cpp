// The handle table, error codes and their texts, and where tests hook in faults.
#include "dosinternal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace dosimpl {

namespace {

// Hands out HFILE numbers for open files and turns errno values into return codes and readable
// texts. The handle functions work under one mutex and copy or move entries in and out, so no
// caller keeps a pointer into the table. Fail records the code and errno per thread, and
// DosErrorText later reads that record to give the more exact system text.
std::mutex tableMutex;
std::unordered_map<HFILE, FileEntry> table;
HFILE nextHandle = 1;

// The reason behind the last failure on this thread.
struct LastError {
    APIRET rc = NO_ERROR;
    int err = 0;
};
thread_local LastError lastError;
thread_local char errorText[256];

} // namespace

HFILE AddHandle(FileEntry entry)
{
    std::lock_guard lock(tableMutex);
    // Skips 0 and numbers still in use. The counter only moves forward: with 1 and 2 open and 1
    // then closed, the next handle is 3, not 1.
    while (nextHandle == 0 || table.count(nextHandle))
        ++nextHandle;
    HFILE hf = nextHandle++;
    table.emplace(hf, std::move(entry));
    return hf;
}

bool LookupHandle(HFILE hf, FileEntry* entry)
{
    std::lock_guard lock(tableMutex);
    auto it = table.find(hf);
    if (it == table.end())
        return false;
    *entry = it->second;
    return true;
}

// Edits to a copy from LookupHandle reach the table only through here. A handle that is already
// gone is not added again.
bool UpdateHandle(HFILE hf, const FileEntry& entry)
{
    std::lock_guard lock(tableMutex);
    auto it = table.find(hf);
    if (it == table.end())
        return false;
    it->second = entry;
    return true;
}

// Finding and erasing under one lock means that of two threads closing the same handle, just one
// gets the entry and its descriptor.
bool TakeHandle(HFILE hf, FileEntry* entry)
{
    std::lock_guard lock(tableMutex);
    auto it = table.find(hf);
    if (it == table.end())
        return false;
    *entry = std::move(it->second);
    table.erase(it);
    return true;
}

// An err of 0 means there is no errno behind the failure, so DosErrorText falls back to its fixed
// text.
APIRET Fail(APIRET rc, int err)
{
    lastError = {rc, err};
    return rc;
}

// The writing flag matters only for codes not listed: EIO becomes ERROR_WRITE_FAULT when writing,
// otherwise ERROR_READ_FAULT.
APIRET RcFromErrno(int err, bool writing)
{
    switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_OPEN_FAILED;
    default: return writing ? ERROR_WRITE_FAULT : ERROR_READ_FAULT;
    }
}

APIRET FailErrno(int err, bool writing) { return Fail(RcFromErrno(err, writing), err); }

std::atomic<FaultHook> faultHook{nullptr};

int InjectedFault(DosOp op)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the hook.
    const FaultHook hook = faultHook.load(std::memory_order_acquire);
    return hook ? hook(op) : 0;
}

} // namespace dosimpl

PCSZ DosErrorText(APIRET rc)
{
    using dosimpl::errorText;
    // The saved errno counts only if rc is this thread's last failure. After EDQUOT,
    // ERROR_DISK_FULL gives the system's quota text, not "Disk full".
    if (rc != NO_ERROR && rc == dosimpl::lastError.rc && dosimpl::lastError.err != 0) {
        // The GNU strerror_r may return a static string instead of filling the buffer.
        PCSZ text = strerror_r(dosimpl::lastError.err, errorText, sizeof errorText);
        return text;
    }
    switch (rc) {
    case NO_ERROR: return "No error";
    case ERROR_FILE_NOT_FOUND: return "File not found";
    case ERROR_PATH_NOT_FOUND: return "Path not found";
    case ERROR_TOO_MANY_OPEN_FILES: return "Too many open files";
    case ERROR_ACCESS_DENIED: return "Access denied";
    case ERROR_INVALID_HANDLE: return "Invalid handle";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory";
    case ERROR_INVALID_ACCESS: return "Invalid access";
    case ERROR_NO_MORE_FILES: return "No more files";
    case ERROR_WRITE_FAULT: return "Write fault";
    case ERROR_READ_FAULT: return "Read fault";
    case ERROR_SHARING_VIOLATION: return "File in use";
    case ERROR_INVALID_PARAMETER: return "Invalid parameter";
    case ERROR_OPEN_FAILED: return "Open failed";
    case ERROR_DISK_FULL: return "Disk full";
    case ERROR_INVALID_NAME: return "Invalid name";
    case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    case ERROR_NOT_REGULAR_FILE: return "Not a regular file";
    case ERROR_DIR_NOT_FLUSHED: return "Folder not flushed";
    case ERROR_NOT_SAME_FILE: return "Replaced by another file while saving";
    case ERROR_FILE_CHANGED: return "Changed by another program while saving";
    default:
        // The buffer belongs to the thread, and a later call may overwrite the text.
        std::snprintf(errorText, sizeof errorText, "Error %u", static_cast<unsigned>(rc));
        return errorText;
    }
}
