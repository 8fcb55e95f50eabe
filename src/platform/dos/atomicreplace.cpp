// Safe file replacement: write a temporary file, flush it, then rename it over
// the target (readers and a crash see either the old bytes or the new ones),
// or, where a rename would lose the target's owner, links or attributes, copy
// it into the target in place once the whole text is safe on disk under a
// name that says so. The target is looked at once more right before it is
// replaced, so a change made by others while the text was written is caught.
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
// only right when the temporary file is beside the target, the target has no
// other name (which would keep the old text), and the temporary file can be
// given the target's owner, group, ACL and attributes.
bool MustWriteInPlace(const FileEntry& e, const struct stat& target)
{
    if (!e.tempBeside || target.st_nlink > 1)
        return true;
    if (::fchown(e.fd, target.st_uid, target.st_gid) != 0)
        return true;
    return !CopyAttributes(e.finalPath, e.fd);
}

bool SameIdentity(const FILEIDENTITY& a, const FILEIDENTITY& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtimeNs == b.mtimeNs &&
           !a.fLink == !b.fLink;
}

// Whether the target is still what the caller expects, looked at as
// DosQueryFileIdentity looks. A target that cannot be looked at is not.
bool AsExpected(const FileEntry& e)
{
    if (!e.expecting)
        return true;
    FILEIDENTITY now;
    switch (DosQueryFileIdentity(e.targetPath.c_str(), &now)) {
    case NO_ERROR:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return SameIdentity(now, e.expected);
    default:
        return false;
    }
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

// The temporary file is whole and flushed: before the target is touched it
// takes the kept name, flushed too, so that whatever ends the program from
// here on leaves a file whose name says it holds a whole text (and no sweep
// of dead saves' files takes it). Returns 0 or an errno.
int KeepTemp(FileEntry& e)
{
    if (e.kept)
        return 0;
    int rc = ::renameat2(AT_FDCWD, e.tempPath.c_str(), AT_FDCWD, e.keptPath.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) // a file system without the flag
        rc = ::rename(e.tempPath.c_str(), e.keptPath.c_str());
    if (rc != 0)
        return errno;
    e.kept = true;
    e.tempPath = e.keptPath;
    // Until the truncation the target is whole: SIGTERM may still take the file.
    DisarmTempRemoval(e.removalSlot);
    e.removalSlot = ArmTempRemoval(e.tempPath);
    return SyncDir(DirOf(e.tempPath));
}

// The second half of an in-place save: the temporary file e.fd is complete
// and flushed. It is kept under its second name; then the target, opened
// without following a link and checked to be the file the replacement began
// with (or the one the caller expects), is truncated and rewritten; the kept
// file is removed once the target is flushed, and stays (named in info) if
// the target could not be rewritten whole.
APIRET CommitInPlace(FileEntry& e, REPLACEMENTINFO* info)
{
    auto discardTemp = [&] {
        ::close(e.fd);
        ::unlink(e.tempPath.c_str());
        DisarmTempRemoval(e.removalSlot);
    };
    if (int err = KeepTemp(e)) {
        discardTemp();
        return FailErrno(err, true);
    }
    if (!AsExpected(e))
        return ERROR_FILE_CHANGED;
    int fd = ::open(e.finalPath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        int err = errno;
        discardTemp();
        return err == ELOOP ? Fail(ERROR_NOT_SAME_FILE, 0) : FailErrno(err, true);
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        int err = errno;
        ::close(fd);
        discardTemp();
        return FailErrno(err, true);
    }
    if (e.expecting && !SameIdentity(IdentityOf(opened, e.targetIsLink), e.expected)) {
        ::close(fd);
        return ERROR_FILE_CHANGED;
    }
    if (!e.expecting && (!e.targetExisted || opened.st_dev != e.targetDevice || opened.st_ino != e.targetInode)) {
        ::close(fd);
        discardTemp();
        return Fail(ERROR_NOT_SAME_FILE, 0);
    }

    // From the truncation on, the kept file may be the only whole copy of the
    // text: no signal handler may remove it any more.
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

// Puts the flushed temporary file in place. Every end but ERROR_FILE_CHANGED
// closes it and removes or places it; that one leaves e open for another try.
APIRET Commit(FileEntry& e, REPLACEMENTINFO* info)
{
    auto fail = [&](int err, bool fdOpen) {
        if (fdOpen)
            ::close(e.fd);
        ::unlink(e.tempPath.c_str());
        DisarmTempRemoval(e.removalSlot);
        return FailErrno(err, true);
    };

    // A failed fsync may have dropped the dirty pages: it is never retried.
    if (!e.synced) {
        int fault = Injected(DosOp::Sync);
        if (fault || ::fsync(e.fd) != 0)
            return fail(fault ? fault : errno, true);
        e.synced = true;
    }

    // Owner and group first (changing them clears set-id bits), then the mode.
    struct stat old;
    mode_t mode;
    if (::stat(e.finalPath.c_str(), &old) == 0) {
        if (MustWriteInPlace(e, old))
            return CommitInPlace(e, info);
        mode = old.st_mode & 07777;
    } else if (!e.tempBeside) {
        // The file went away, and its folder takes no new file of the user's.
        if (!AsExpected(e))
            return ERROR_FILE_CHANGED;
        return fail(EACCES, true);
    } else {
        mode = NewFileMode();
    }
    int fault = Injected(DosOp::Chmod);
    if (fault || ::fchmod(e.fd, mode) != 0)
        return fail(fault ? fault : errno, true);
    struct stat written;
    if (::fstat(e.fd, &written) != 0)
        return fail(errno, true);
    if (!AsExpected(e))
        return ERROR_FILE_CHANGED;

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

// Creates the temporary file from names; the fd, or -1 with *err set.
int CreateTemp(const TempNames& names, std::string* temp, int* err)
{
    RemoveLeftoverTemps(names.dir, names.savePrefix);
    *temp = names.dir + (names.dir.back() == '/' ? "" : "/") + names.savePrefix + "XXXXXX";
    if (int fault = Injected(DosOp::Create)) {
        *err = fault;
        return -1;
    }
    int fd = ::mkostemp(temp->data(), O_CLOEXEC);
    *err = fd < 0 ? errno : 0;
    return fd;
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

    // A link the system will not follow for the caller (one planted in a
    // sticky shared folder, where the kernel protects against such links) is
    // not followed by hand either, nor one that leads elsewhere than the
    // chain just read.
    struct stat lst;
    const bool targetIsLink = ::lstat(target, &lst) == 0 && S_ISLNK(lst.st_mode);
    if (targetIsLink) {
        struct stat followed;
        int fault = Injected(DosOp::FollowLink);
        const bool ok = !fault && ::stat(target, &followed) == 0;
        err = fault ? fault : ok ? 0 : errno;
        if (ok && (!exists || followed.st_dev != st.st_dev || followed.st_ino != st.st_ino))
            return Fail(ERROR_NOT_SAME_FILE, 0);
        if (!ok && (err != ENOENT || exists))
            return FailErrno(err, true);
    }
    // The rename needs only the directory's permission, so without this a
    // read-only file, or another user's, would be replaced all the same.
    if (exists) {
        int fault = Injected(DosOp::Access);
        if (fault || ::faccessat(AT_FDCWD, finalPath.c_str(), W_OK, AT_EACCESS) != 0)
            return FailErrno(fault ? fault : errno, true);
    }

    TempNames names = NamesBeside(finalPath);
    std::string temp;
    int fd = CreateTemp(names, &temp, &err);
    bool beside = true;
    // A writable file in a folder closed to the user is written in place; its
    // text is made safe in the user's own state folder first.
    if (fd < 0 && exists && (err == EACCES || err == EPERM)) {
        TempNames state = NamesInStateFolder(finalPath);
        int stateErr = 0;
        if (!state.dir.empty() && MakeStateFolder(state.dir) == 0) {
            std::string stateTemp;
            int stateFd = CreateTemp(state, &stateTemp, &stateErr);
            if (stateFd >= 0) {
                fd = stateFd;
                temp = stateTemp;
                names = state;
                beside = false;
            }
        }
    }
    if (fd < 0)
        return err == ENOENT ? Fail(ERROR_PATH_NOT_FOUND, err) : FailErrno(err, true);
    FileEntry entry;
    entry.fd = fd;
    entry.replacement = true;
    entry.tempPath = temp;
    entry.finalPath = finalPath;
    entry.removalSlot = ArmTempRemoval(temp);
    entry.targetIsLink = targetIsLink;
    entry.targetExisted = exists;
    if (exists) {
        entry.targetDevice = st.st_dev;
        entry.targetInode = st.st_ino;
    }
    entry.targetPath = target;
    entry.keptPath = names.dir + (names.dir.back() == '/' ? "" : "/") + names.keptPrefix + temp.substr(temp.size() - 6);
    entry.tempBeside = beside;
    *phf = AddHandle(std::move(entry));
    return NO_ERROR;
}

APIRET DosExpectReplacedFile(HFILE hf, const FILEIDENTITY* expected)
{
    FileEntry e;
    if (!LookupHandle(hf, &e) || !e.replacement)
        return Fail(ERROR_INVALID_HANDLE, 0);
    e.expecting = expected != nullptr;
    e.expected = expected ? *expected : FILEIDENTITY{};
    UpdateHandle(hf, e);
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
    const APIRET rc = Commit(e, info);
    if (rc == ERROR_FILE_CHANGED) {
        UpdateHandle(hf, e);
        return Fail(ERROR_FILE_CHANGED, 0);
    }
    TakeHandle(hf, &e);
    return rc;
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
