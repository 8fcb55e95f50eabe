// DosOpen, DosRead, DosWrite, DosClose, DosSetFilePtrL, DosQueryPathInfo and
// DosQueryFileIdentity and DosQueryCurrentDir over POSIX.
#include "dosinternal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

using namespace dosimpl;

namespace {

int OpenNoIntr(const char* path, int flags, mode_t mode = 0666)
{
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Files of the kernel's pseudo file systems look regular but are not data:
// /proc/kmsg blocks in read, /proc/self/pagemap never ends, and many others
// change as they are read.
bool OnKernelPseudoFileSystem(int fd, const struct stat& st)
{
    // They have no device of their own, so a file on a block device (a
    // major number other than 0) is on none of them: most files are
    // told so without a further call.
    if (major(st.st_dev) != 0)
        return false;
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// Opens without creating, or creates exclusively, until one of the two holds,
// so the action reported is exact even when another process races us.
int OpenOrCreate(const char* path, int flags, bool mayOpen, bool mayCreate, bool* created)
{
    for (;;) {
        if (mayOpen) {
            int fd = OpenNoIntr(path, flags);
            if (fd >= 0 || errno != ENOENT || !mayCreate) {
                *created = false;
                return fd;
            }
        }
        int fd = OpenNoIntr(path, flags | O_CREAT | O_EXCL);
        if (fd >= 0 || errno != EEXIST || !mayOpen) {
            *created = fd >= 0;
            return fd;
        }
    }
}

USHORT FatDate(const std::tm& t)
{
    int year = t.tm_year + 1900 - 1980;
    if (year < 0)
        return (0 << 9) | (1 << 5) | 1;
    return static_cast<USHORT>((year & 0x7F) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}

USHORT FatTime(const std::tm& t) { return static_cast<USHORT>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2); }

void Stamp(time_t when, FDATE* date, FTIME* time)
{
    std::tm t{};
    localtime_r(&when, &t);
    date->value = FatDate(t);
    time->value = FatTime(t);
}

std::string LastComponent(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A missing path: only its last component (the parent is a directory), or a
// directory on the way. A path ending in '/' names a directory, never a file
// to be created.
APIRET FailMissing(const std::string& path, int err)
{
    if (path.back() == '/')
        return Fail(ERROR_PATH_NOT_FOUND, err);
    auto slash = path.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat pst;
    if (::stat(parent.c_str(), &pst) == 0 && S_ISDIR(pst.st_mode))
        return Fail(ERROR_FILE_NOT_FOUND, err);
    return Fail(ERROR_PATH_NOT_FOUND, err);
}

} // namespace

void dosimpl::FillStatus(const std::string& path, const struct stat& st, FILESTATUS3* fs)
{
    *fs = {};
    Stamp(st.st_mtime, &fs->fdateCreation, &fs->ftimeCreation);
    Stamp(st.st_atime, &fs->fdateLastAccess, &fs->ftimeLastAccess);
    Stamp(st.st_mtime, &fs->fdateLastWrite, &fs->ftimeLastWrite);
    auto clamp = [](off_t v) { return v > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<ULONG>(v); };
    fs->cbFile = clamp(st.st_size);
    fs->cbFileAlloc = clamp(static_cast<off_t>(st.st_blocks) * 512);
    if (S_ISDIR(st.st_mode))
        fs->attrFile |= FILE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR))
        fs->attrFile |= FILE_READONLY;
    std::string name = LastComponent(path);
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        fs->attrFile |= FILE_HIDDEN;
}

APIRET DosOpen(PCSZ fileName, HFILE* phf, ULONG* pulAction, ULONG /*cbFile*/, ULONG /*ulAttribute*/, ULONG fsOpenFlags,
               ULONG fsOpenMode, PVOID /*peaop2*/)
{
    // The initial size (cbFile) is not applied: a file's size is what is written to it.
    if (!fileName || !phf)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    if (!*fileName)
        return Fail(ERROR_INVALID_NAME, 0);
    ULONG ifExists = fsOpenFlags & 0x000F;
    bool mayCreate = (fsOpenFlags & OPEN_ACTION_CREATE_IF_NEW) != 0;
    bool mayOpen = ifExists == OPEN_ACTION_OPEN_IF_EXISTS || ifExists == OPEN_ACTION_REPLACE_IF_EXISTS;
    bool truncate = ifExists == OPEN_ACTION_REPLACE_IF_EXISTS;
    if ((!mayOpen && !mayCreate) || ifExists > OPEN_ACTION_REPLACE_IF_EXISTS)
        return Fail(ERROR_INVALID_PARAMETER, 0);

    int flags;
    switch (fsOpenMode & 0x0007) {
    case OPEN_ACCESS_READONLY: flags = O_RDONLY; break;
    case OPEN_ACCESS_WRITEONLY: flags = O_WRONLY; break;
    case OPEN_ACCESS_READWRITE: flags = O_RDWR; break;
    default: return Fail(ERROR_INVALID_ACCESS, 0);
    }
    if (truncate && flags == O_RDONLY)
        return Fail(ERROR_INVALID_ACCESS, 0);

    // O_NONBLOCK keeps the open itself from waiting on a FIFO; anything but a
    // regular file of a real file system is then refused before a byte is read or written. Truncation
    // waits until the file is known to be regular.
    bool created = false;
    int fd = OpenOrCreate(fileName, flags | O_NONBLOCK, mayOpen, mayCreate, &created);
    if (fd < 0) {
        int err = errno;
        if (err == ENOENT)
            return FailMissing(fileName, err);
        return err == ENOTDIR ? Fail(ERROR_PATH_NOT_FOUND, err) : FailErrno(err, flags != O_RDONLY);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return FailErrno(err);
    }
    if (!S_ISREG(st.st_mode) || OnKernelPseudoFileSystem(fd, st)) {
        ::close(fd);
        return Fail(ERROR_NOT_REGULAR_FILE, S_ISDIR(st.st_mode) ? EISDIR : 0);
    }
    // Back to blocking reads and writes; O_NONBLOCK is the only status flag
    // it was opened with, so no F_GETFL is needed to keep the others.
    if (::fcntl(fd, F_SETFL, 0) < 0) {
        int err = errno;
        ::close(fd);
        return FailErrno(err);
    }
    bool truncated = false;
    if (truncate && !created) {
        if (::ftruncate(fd, 0) != 0) {
            int err = errno;
            ::close(fd);
            return FailErrno(err, true);
        }
        truncated = true;
    }
    FileEntry entry;
    entry.fd = fd;
    *phf = AddHandle(std::move(entry));
    if (pulAction)
        *pulAction = created ? FILE_CREATED : truncated ? FILE_TRUNCATED : FILE_EXISTED;
    return NO_ERROR;
}

APIRET DosRead(HFILE hf, PVOID buffer, ULONG cbRead, ULONG* pcbActual)
{
    if (pcbActual)
        *pcbActual = 0;
    FileEntry e;
    if (!LookupHandle(hf, &e))
        return Fail(ERROR_INVALID_HANDLE, 0);
    if (!buffer && cbRead)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    if (int fault = InjectedFault(DosOp::Read))
        return FailErrno(fault > 0 ? fault : EIO);
    // Reads until the request is filled or the file ends, so a short count
    // always means the end of the file.
    ULONG done = 0;
    while (done < cbRead) {
        ssize_t n = ::read(e.fd, static_cast<char*>(buffer) + done, cbRead - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (pcbActual)
                *pcbActual = done;
            return FailErrno(errno);
        }
        if (n == 0)
            break;
        done += static_cast<ULONG>(n);
    }
    if (pcbActual)
        *pcbActual = done;
    return NO_ERROR;
}

APIRET DosSetFilePtrL(HFILE hf, LONGLONG ib, ULONG method, LONGLONG* pibActual)
{
    FileEntry e;
    if (!LookupHandle(hf, &e))
        return Fail(ERROR_INVALID_HANDLE, 0);
    int whence;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return Fail(ERROR_INVALID_PARAMETER, 0);
    }
    off_t pos = ::lseek(e.fd, static_cast<off_t>(ib), whence);
    if (pos < 0)
        return FailErrno(errno);
    if (pibActual)
        *pibActual = static_cast<LONGLONG>(pos);
    return NO_ERROR;
}

APIRET DosWrite(HFILE hf, const void* buffer, ULONG cbWrite, ULONG* pcbActual)
{
    if (pcbActual)
        *pcbActual = 0;
    FileEntry e;
    if (!LookupHandle(hf, &e))
        return Fail(ERROR_INVALID_HANDLE, 0);
    if (!buffer && cbWrite)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    ULONG want = cbWrite;
    if (int fault = InjectedFault(DosOp::Write)) {
        if (fault > 0)
            return FailErrno(fault, true);
        want = cbWrite / 2; // a short write: part of the bytes, no error
    }
    ULONG done = 0;
    while (done < want) {
        ssize_t n = ::write(e.fd, static_cast<const char*>(buffer) + done, want - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (pcbActual)
                *pcbActual = done;
            return FailErrno(errno, true);
        }
        if (n == 0)
            break;
        done += static_cast<ULONG>(n);
        if (pcbActual)
            *pcbActual = done;
    }
    if (pcbActual)
        *pcbActual = done;
    return NO_ERROR;
}

APIRET DosClose(HFILE hf)
{
    FileEntry e;
    if (!TakeHandle(hf, &e))
        return Fail(ERROR_INVALID_HANDLE, 0);
    if (e.replacement) {
        // Closing a replacement without committing it abandons it.
        ::close(e.fd);
        ::unlink(e.tempPath.c_str());
        DisarmTempRemoval(e.removalSlot);
        return NO_ERROR;
    }
    int fault = InjectedFault(DosOp::Close);
    // Linux releases the descriptor even when close fails, so it is never retried.
    int rc = ::close(e.fd);
    if (fault)
        return FailErrno(fault > 0 ? fault : EIO, true);
    if (rc != 0 && errno != EINTR)
        return FailErrno(errno, true);
    return NO_ERROR;
}

APIRET DosQueryPathInfo(PCSZ pathName, ULONG infoLevel, PVOID info, ULONG cbInfo)
{
    if (!pathName || infoLevel != FIL_STANDARD)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    if (info && cbInfo < sizeof(FILESTATUS3))
        return Fail(ERROR_INVALID_PARAMETER, 0);
    std::string path = pathName;
    if (path.empty())
        return Fail(ERROR_INVALID_NAME, 0);
    struct stat st;
    if (::stat(pathName, &st) == 0) {
        if (info)
            FillStatus(path, st, static_cast<FILESTATUS3*>(info));
        return NO_ERROR;
    }
    int err = errno;
    if (err == ENOENT)
        return FailMissing(path, err);
    return err == ENOTDIR ? Fail(ERROR_PATH_NOT_FOUND, err) : FailErrno(err);
}

FILEIDENTITY dosimpl::IdentityOf(const struct stat& st, bool link)
{
    FILEIDENTITY id{};
    id.device = static_cast<ULONGLONG>(st.st_dev);
    id.inode = static_cast<ULONGLONG>(st.st_ino);
    id.size = static_cast<LONGLONG>(st.st_size);
    id.mtimeNs = static_cast<LONGLONG>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.fLink = link ? TRUE : FALSE;
    return id;
}

APIRET DosQueryFileIdentity(PCSZ pathName, FILEIDENTITY* pid)
{
    if (!pathName || !pid)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    *pid = {};
    std::string path = pathName;
    if (path.empty())
        return Fail(ERROR_INVALID_NAME, 0);
    struct stat st;
    if (::lstat(pathName, &st) != 0) {
        int err = errno;
        if (err == ENOENT)
            return FailMissing(path, err);
        return err == ENOTDIR ? Fail(ERROR_PATH_NOT_FOUND, err) : FailErrno(err);
    }
    const bool link = S_ISLNK(st.st_mode);
    int fault = link ? InjectedFault(DosOp::FollowLink) : 0;
    if (link && (fault || ::stat(pathName, &st) != 0)) {
        int err = fault > 0 ? fault : fault ? EIO : errno;
        pid->fLink = TRUE;
        return err == ENOENT ? Fail(ERROR_FILE_NOT_FOUND, err) : FailErrno(err);
    }
    *pid = IdentityOf(st, link);
    return NO_ERROR;
}

BOOL DosQueryWritable(PCSZ pathName)
{
    if (!pathName || !*pathName)
        return FALSE;
    // Root may write any file: a test sees "read-only" through a fault.
    if (InjectedFault(DosOp::Access))
        return FALSE;
    return ::faccessat(AT_FDCWD, pathName, W_OK, AT_EACCESS) == 0 ? TRUE : FALSE;
}

APIRET DosQueryCurrentDir(ULONG, PSZ dirPath, ULONG* pcbDirPath)
{
    if (!pcbDirPath)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return FailErrno(errno);
    const std::size_t size = std::strlen(cwd) + 1;
    APIRET rc = NO_ERROR;
    if (!dirPath || size > *pcbDirPath)
        rc = Fail(ERROR_BUFFER_OVERFLOW, 0);
    else
        std::memcpy(dirPath, cwd, size);
    *pcbDirPath = static_cast<ULONG>(size);
    std::free(cwd);
    return rc;
}

APIRET DosDelete(PCSZ fileName)
{
    if (!fileName || !*fileName)
        return Fail(ERROR_INVALID_NAME, 0);
    struct stat st;
    if (::lstat(fileName, &st) == 0 && S_ISDIR(st.st_mode))
        return Fail(ERROR_ACCESS_DENIED, EISDIR);
    if (::unlink(fileName) != 0)
        return FailErrno(errno, true);
    return NO_ERROR;
}
