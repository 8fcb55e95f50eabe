// Safe file replacement: write a temporary file, flush it, then rename it over
// the target (readers and a crash see either the old bytes or the new ones),
// or, where a rename would lose the target's owner or links, copy it into the
// target in place once the whole text is safe on disk.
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
#include <utility>
#include <vector>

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

// A temporary file is ".NAME.qvsave-XXXXXX" beside the target: hidden, and
// marked as a save's, so that removing the leftovers of killed saves cannot
// take a file of the user's such as ".NAME.backup". A long name is cut so
// that the temporary name still fits a directory entry.
std::string TempPrefix(const std::string& finalPath)
{
    return "." + NameOf(finalPath).substr(0, 200) + ".qvsave-";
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

// A rename puts a new inode of the saver's in place of the target. That is
// only right when the target has no other name (which would keep the old
// text) and the temporary file can be given the target's owner and group.
bool MustWriteInPlace(int tempFd, const struct stat& target)
{
    if (target.st_nlink > 1)
        return true;
    return ::fchown(tempFd, target.st_uid, target.st_gid) != 0;
}

// Copies the whole of from (from its start) to to, at to's position. Returns
// 0 or the errno of the first failure.
int CopyFile(int from, int to)
{
    if (::lseek(from, 0, SEEK_SET) != 0)
        return errno;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            if (int fault = Injected(DosOp::InPlaceWrite))
                return fault;
            ssize_t n = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            done += n;
        }
    }
}

// The second half of an in-place save: the temporary file e.fd is complete
// and flushed. The target, opened without following a link and checked to be
// the file the replacement began with, is truncated and rewritten; the
// temporary file is removed once the target is flushed, and kept (named in
// info) if the target could not be rewritten whole.
APIRET CommitInPlace(const FileEntry& e, REPLACEMENTINFO* info)
{
    auto discardTemp = [&] {
        ::close(e.fd);
        ::unlink(e.tempPath.c_str());
        DisarmTempRemoval(e.removalSlot);
    };
    int fd = ::open(e.finalPath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        int err = errno;
        discardTemp();
        return err == ELOOP ? Fail(ERROR_NOT_SAME_FILE, 0) : FailErrno(err, true);
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !e.targetExisted || opened.st_dev != e.targetDevice ||
        opened.st_ino != e.targetInode) {
        ::close(fd);
        discardTemp();
        return Fail(ERROR_NOT_SAME_FILE, 0);
    }

    // From the truncation on, the temporary file may be the only whole copy
    // of the text: no signal handler may remove it any more.
    DisarmTempRemoval(e.removalSlot);
    int err = ::ftruncate(fd, 0) != 0 ? errno : CopyFile(e.fd, fd);
    if (err == 0) {
        int fault = Injected(DosOp::Sync);
        if (fault || ::fsync(fd) != 0)
            err = fault ? fault : errno;
    }
    if (::fstat(fd, &opened) == 0) {
        info->fWritten = TRUE;
        info->written = IdentityOf(opened, e.targetIsLink);
    }
    if (::close(fd) != 0 && err == 0 && errno != EINTR)
        err = errno;
    ::close(e.fd);
    if (err != 0) {
        info->keptFile = e.tempPath;
        return FailErrno(err, true);
    }
    ::unlink(e.tempPath.c_str());
    return NO_ERROR;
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

    struct stat lst;
    const bool targetIsLink = ::lstat(target, &lst) == 0 && S_ISLNK(lst.st_mode);
    const std::string dir = DirOf(finalPath), prefix = TempPrefix(finalPath);
    RemoveLeftoverTemps(dir, prefix);

    std::string temp = dir + "/" + prefix + "XXXXXX";
    if (int fault = Injected(DosOp::Create))
        return FailErrno(fault, true);
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return err == ENOENT ? Fail(ERROR_PATH_NOT_FOUND, err) : FailErrno(err, true);
    }
    FileEntry entry{fd, true, temp, finalPath, ArmTempRemoval(temp), targetIsLink, exists};
    if (exists) {
        entry.targetDevice = st.st_dev;
        entry.targetInode = st.st_ino;
    }
    *phf = AddHandle(std::move(entry));
    return NO_ERROR;
}

APIRET DosCommitReplacement(HFILE hf, REPLACEMENTINFO* info)
{
    REPLACEMENTINFO unused;
    if (!info)
        info = &unused;
    *info = {};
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
        if (MustWriteInPlace(e.fd, old))
            return CommitInPlace(e, info);
        mode = old.st_mode & 07777;
    } else {
        mode = NewFileMode();
    }
    fault = Injected(DosOp::Chmod);
    if (fault || ::fchmod(e.fd, mode) != 0)
        return fail(fault ? fault : errno, true);
    struct stat written;
    if (::fstat(e.fd, &written) != 0)
        return fail(errno, true);

    fault = Injected(DosOp::Close);
    int rc = ::close(e.fd);
    if (fault || (rc != 0 && errno != EINTR))
        return fail(fault ? fault : errno, false);

    fault = Injected(DosOp::Rename);
    if (fault || ::rename(e.tempPath.c_str(), e.finalPath.c_str()) != 0)
        return fail(fault ? fault : errno, false);
    DisarmTempRemoval(e.removalSlot);
    info->fWritten = TRUE;
    info->written = IdentityOf(written, e.targetIsLink);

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
