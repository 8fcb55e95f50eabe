// Atomic file replacement: write a temporary file, flush it, rename it over
// the target. Readers and a crash see either the old bytes or the new ones.
#include "dosinternal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace dosimpl;

namespace {

std::string DirOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links to the path the content really lives at
// (which may not exist yet: a dangling link gets its file created).
bool ResolveLinks(std::string path, std::string* out, int* err)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = path;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) {
            *err = errno;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        path = (!link.empty() && link[0] == '/') ? link : DirOf(path) + "/" + link;
    }
    *err = ELOOP;
    return false;
}

// The mode a newly created file gets: 0666 less the umask, read without
// changing it (umask() alone cannot read it without a racy write).
mode_t NewFileMode()
{
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, f)) {
            unsigned m;
            if (std::sscanf(line, "Umask: %o", &m) == 1) {
                mask = static_cast<mode_t>(m);
                break;
            }
        }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

// Flushes a directory's entries; file systems that cannot do so say EINVAL.
int SyncDir(const std::string& dir)
{
    if (int fault = InjectedFault(DosOp::SyncDir))
        return fault > 0 ? fault : EIO;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    return rc == 0 || err == EINVAL ? 0 : err;
}

int Injected(DosOp op)
{
    int fault = InjectedFault(op);
    return fault < 0 ? EIO : fault;
}

} // namespace

APIRET DosOpenReplacement(PCSZ target, HFILE* phf)
{
    if (!target || !phf)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    if (!*target)
        return Fail(ERROR_INVALID_NAME, 0);
    std::string finalPath;
    int err = 0;
    if (!ResolveLinks(target, &finalPath, &err))
        return FailErrno(err, true);
    struct stat st;
    const bool exists = ::stat(finalPath.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return Fail(ERROR_NOT_REGULAR_FILE, S_ISDIR(st.st_mode) ? EISDIR : 0);
    if (finalPath.back() == '/')
        return Fail(ERROR_INVALID_NAME, 0);
    // The rename needs only the directory's permission, so without this a
    // read-only file, or another user's, would be replaced all the same.
    if (exists) {
        int fault = Injected(DosOp::Access);
        if (fault || ::faccessat(AT_FDCWD, finalPath.c_str(), W_OK, AT_EACCESS) != 0)
            return FailErrno(fault ? fault : errno, true);
    }

    // ".NAME.XXXXXX" beside the target; a long name is cut so that the
    // temporary name still fits a directory entry.
    std::string name = NameOf(finalPath).substr(0, 200);
    std::string temp = DirOf(finalPath) + "/." + name + ".XXXXXX";
    if (int fault = Injected(DosOp::Create))
        return FailErrno(fault, true);
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return err == ENOENT ? Fail(ERROR_PATH_NOT_FOUND, err) : FailErrno(err, true);
    }
    *phf = AddHandle({fd, true, temp, finalPath, ArmTempRemoval(temp)});
    return NO_ERROR;
}

APIRET DosCommitReplacement(HFILE hf)
{
    FileEntry e;
    if (!LookupHandle(hf, &e) || !e.replacement)
        return Fail(ERROR_INVALID_HANDLE, 0);
    TakeHandle(hf, &e);
    auto fail = [&](int err, bool fdOpen) {
        if (fdOpen)
            ::close(e.fd);
        ::unlink(e.tempPath.c_str());
        DisarmTempRemoval(e.removalSlot);
        return FailErrno(err, true);
    };

    // A failed fsync may have dropped the dirty pages: it is never retried.
    int fault = Injected(DosOp::Sync);
    if (fault || ::fsync(e.fd) != 0)
        return fail(fault ? fault : errno, true);

    // Owner and group first (changing them clears set-id bits), then the mode.
    struct stat old;
    mode_t mode;
    if (::stat(e.finalPath.c_str(), &old) == 0) {
        if (::fchown(e.fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(e.fd, static_cast<uid_t>(-1), old.st_gid); // the group alone, when allowed
        mode = old.st_mode & 07777;
    } else {
        mode = NewFileMode();
    }
    fault = Injected(DosOp::Chmod);
    if (fault || ::fchmod(e.fd, mode) != 0)
        return fail(fault ? fault : errno, true);

    fault = Injected(DosOp::Close);
    int rc = ::close(e.fd);
    if (fault || (rc != 0 && errno != EINTR))
        return fail(fault ? fault : errno, false);

    fault = Injected(DosOp::Rename);
    if (fault || ::rename(e.tempPath.c_str(), e.finalPath.c_str()) != 0)
        return fail(fault ? fault : errno, false);
    DisarmTempRemoval(e.removalSlot);

    // The new content is in place; a directory that cannot be flushed means
    // the rename may not survive a crash, and the caller hears of it.
    if (int err = SyncDir(DirOf(e.finalPath)))
        return Fail(ERROR_DIR_NOT_FLUSHED, err);
    return NO_ERROR;
}

void DosAbandonReplacement(HFILE hf)
{
    FileEntry e;
    if (!LookupHandle(hf, &e) || !e.replacement)
        return;
    TakeHandle(hf, &e);
    ::close(e.fd);
    ::unlink(e.tempPath.c_str());
    DisarmTempRemoval(e.removalSlot);
}
