// Atomic replacement: the old file survives every failure whole, nothing is
// left behind (not even when SIGTERM or SIGINT ends the process), mode, ACL,
// attributes and symbolic links are kept, a change made while the text is
// written stops the commit, a process killed in the middle of a save leaves
// either the old or the new bytes, and a kept text is never swept.
#include "testhooks/faults.h"
#include "pmdos.h"
#include "tempdir.h"
#include "rows.h"
#include "stoppedsave.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvtest::PrintTo;

// How the editor saves: write everything, commit, or abandon on the first
// failure (a short write counts as one).
APIRET SaveBytes(const std::string& target, const std::string& bytes, size_t chunk = 36608)
{
    HFILE hf = 0;
    if (APIRET rc = DosOpenReplacement(target.c_str(), &hf))
        return rc;
    for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
        ULONG want = static_cast<ULONG>(std::min(chunk, bytes.size() - pos));
        ULONG written = 0;
        APIRET rc = DosWrite(hf, bytes.data() + pos, want, &written);
        if (rc == NO_ERROR && written != want)
            rc = ERROR_WRITE_FAULT;
        if (rc) {
            DosAbandonReplacement(hf);
            return rc;
        }
    }
    return DosCommitReplacement(hf);
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

class Replace : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_STATE_HOME", state.path().c_str(), 1); }
    void TearDown() override { DosClearFaults(); }
    TempDir dir;
    TempDir state; // the user's state folder
};

TEST_F(Replace, CommitPutsTheNewBytesInPlaceAndKeepsTheMode)
{
    std::string target = dir / "doc.txt";
    WriteBytes(target, "old text");
    ::chmod(target.c_str(), 0640);
    auto names = dir.Names();

    std::string bytes = std::string("a\r\nb\rc\0d\xff", 9) + std::string(100000, 'x');
    ASSERT_EQ(SaveBytes(target, bytes), NO_ERROR);
    EXPECT_EQ(ReadBytes(target), bytes);
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(dir.Names(), names);
}

TEST_F(Replace, NewFileGetsTheUsualModeForNewFiles)
{
    mode_t mask = ::umask(027);
    std::string target = dir / "new.txt";
    APIRET rc = SaveBytes(target, "fresh");
    ::umask(mask);
    ASSERT_EQ(rc, NO_ERROR);
    EXPECT_EQ(ReadBytes(target), "fresh");
    EXPECT_EQ(ModeOf(target), 0640u);
}

TEST_F(Replace, SymbolicLinksStayLinks)
{
    std::filesystem::create_directory(dir / "real");
    WriteBytes(dir / "real/file", "old");
    ::chmod((dir / "real/file").c_str(), 0600);
    std::filesystem::create_symlink("real/file", dir / "relative");   // relative to the link's directory
    std::filesystem::create_symlink(dir / "relative", dir / "chain"); // a link to a link

    ASSERT_EQ(SaveBytes(dir / "chain", "new"), NO_ERROR);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "chain"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "relative"));
    EXPECT_EQ(ReadBytes(dir / "real/file"), "new");
    EXPECT_EQ(ModeOf(dir / "real/file"), 0600u);
    EXPECT_EQ(std::filesystem::directory_iterator(dir / "real")->path().filename(), "file"); // nothing left beside it
}

struct FaultCase {
    const char* name;
    DosOp op;
    int err;
    APIRET rc;
};

class ReplaceFault : public Replace, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ReplaceFault, OldFileIntactAndNothingLeftBehind)
{
    const FaultCase& c = GetParam();
    std::string target = dir / "doc.txt";
    std::string old(50000, 'o');
    WriteBytes(target, old);
    ::chmod(target.c_str(), 0644);
    ino_t inode = InodeOf(target);
    auto names = dir.Names();

    DosInjectFault(c.op, c.op == DosOp::Write ? 2 : 1, c.err);
    if (c.op == DosOp::Create)
        DosInjectFault(c.op, 1, c.err); // beside the target, then in the state folder
    APIRET rc = SaveBytes(target, std::string(100000, 'n'));
    EXPECT_EQ(rc, c.rc);
    if (c.err) {
        EXPECT_STREQ(DosErrorText(rc), std::strerror(c.err));
    }
    EXPECT_EQ(ReadBytes(target), old);
    EXPECT_EQ(InodeOf(target), inode); // never truncated, never replaced
    EXPECT_EQ(ModeOf(target), 0644u);
    EXPECT_EQ(dir.Names(), names);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, ReplaceFault,
    ::testing::Values(FaultCase{"TargetWriteProtected", DosOp::Access, EACCES, ERROR_ACCESS_DENIED},
                      FaultCase{"CreateReadOnlyDir", DosOp::Create, EACCES, ERROR_ACCESS_DENIED},
                      FaultCase{"WriteDiskFull", DosOp::Write, ENOSPC, ERROR_DISK_FULL},
                      FaultCase{"ShortWrite", DosOp::Write, 0, ERROR_WRITE_FAULT},
                      FaultCase{"SyncIoError", DosOp::Sync, EIO, ERROR_WRITE_FAULT},
                      FaultCase{"ChmodRefused", DosOp::Chmod, EPERM, ERROR_ACCESS_DENIED},
                      FaultCase{"CloseQuotaExceeded", DosOp::Close, EDQUOT, ERROR_DISK_FULL},
                      FaultCase{"RenameRefused", DosOp::Rename, EROFS, ERROR_ACCESS_DENIED}),
    qvtest::RowName{});

// The rename is done and cannot be undone: the caller hears of the flush,
// told apart from a failed replacement.
TEST_F(Replace, FailedDirectoryFlushAfterTheRenameIsToldApart)
{
    std::string target = dir / "doc.txt";
    WriteBytes(target, "old");
    auto names = dir.Names();
    DosInjectFault(DosOp::SyncDir, 1, EIO);
    APIRET rc = SaveBytes(target, "new");
    EXPECT_EQ(rc, ERROR_DIR_NOT_FLUSHED);
    EXPECT_STREQ(DosErrorText(rc), std::strerror(EIO));
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_EQ(dir.Names(), names);
}

TEST_F(Replace, RefusesTargetsThatCannotBeReplaced)
{
    std::filesystem::create_directory(dir / "folder");
    HFILE hf = 0;
    EXPECT_EQ(DosOpenReplacement((dir / "folder").c_str(), &hf), ERROR_NOT_REGULAR_FILE);
    EXPECT_STREQ(DosErrorText(ERROR_NOT_REGULAR_FILE), "Is a directory");
    EXPECT_EQ(DosOpenReplacement((dir / "nosuchdir/a.txt").c_str(), &hf), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosOpenReplacement("", &hf), ERROR_INVALID_NAME);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

TEST_F(Replace, AbandonAndPlainCloseLeaveTheTargetAlone)
{
    std::string target = dir / "doc.txt";
    WriteBytes(target, "old");
    auto names = dir.Names();
    for (bool viaClose : {false, true}) {
        HFILE hf = 0;
        ASSERT_EQ(DosOpenReplacement(target.c_str(), &hf), NO_ERROR);
        ULONG n = 0;
        ASSERT_EQ(DosWrite(hf, "new", 3, &n), NO_ERROR);
        EXPECT_EQ(dir.Names().size(), names.size() + 1); // the temporary file, beside the target
        if (viaClose)
            EXPECT_EQ(DosClose(hf), NO_ERROR);
        else
            DosAbandonReplacement(hf);
        EXPECT_EQ(ReadBytes(target), "old");
        EXPECT_EQ(dir.Names(), names);
        EXPECT_EQ(DosCommitReplacement(hf), ERROR_INVALID_HANDLE);
    }
}

// A second name makes the save go in place. It then writes into the file it
// began with or into nothing: a file renamed over the target, or a link put
// in its place, while the text was written is left alone.
TEST_F(Replace, AnInPlaceSaveNeverWritesIntoAFileSwappedInMeanwhile)
{
    for (bool swapForLink : {false, true}) {
        SCOPED_TRACE(swapForLink ? "swapped for a link" : "renamed over");
        std::string target = dir / "doc.txt";
        WriteBytes(target, "old");
        std::filesystem::create_hard_link(target, dir / "doc2.txt");
        WriteBytes(dir / "victim", "victim's");
        std::filesystem::create_hard_link(dir / "victim", dir / "victim2");
        auto names = dir.Names();
        HFILE hf = 0;
        ULONG n = 0;
        ASSERT_EQ(DosOpenReplacement(target.c_str(), &hf), NO_ERROR);
        ASSERT_EQ(DosWrite(hf, "new", 3, &n), NO_ERROR);
        std::filesystem::remove(target);
        if (swapForLink) {
            std::filesystem::create_symlink("victim", target);
        } else {
            std::filesystem::create_hard_link(dir / "victim", dir / "swap");
            std::filesystem::rename(dir / "swap", target);
        }

        EXPECT_EQ(DosCommitReplacement(hf), ERROR_NOT_SAME_FILE);
        EXPECT_EQ(ReadBytes(dir / "victim2"), "victim's");
        EXPECT_EQ(ReadBytes(dir / "doc2.txt"), "old");
        EXPECT_EQ(dir.Names(), names);
        for (const auto& name : names)
            std::filesystem::remove(dir / name);
    }
}

// The target changes while the text is written: the commit finds it no
// longer as expected and writes nothing; the handle stays for a decision.
TEST_F(Replace, ACommitLooksAtTheTargetAgainRightBeforeReplacingIt)
{
    for (bool secondName : {false, true}) {
        for (bool renamedOver : {false, true}) {
            SCOPED_TRACE(std::string(secondName ? "in place, " : "by rename, ") + (renamedOver ? "renamed over" : "rewritten"));
            std::string target = dir / "doc.txt";
            WriteBytes(target, "old");
            if (secondName)
                std::filesystem::create_hard_link(target, dir / "doc2.txt");
            auto names = dir.Names();
            FILEIDENTITY loaded;
            ASSERT_EQ(DosQueryFileIdentity(target.c_str(), &loaded), NO_ERROR);
            HFILE hf = 0;
            ULONG n = 0;
            ASSERT_EQ(DosOpenReplacement(target.c_str(), &hf), NO_ERROR);
            ASSERT_EQ(DosWrite(hf, "new", 3, &n), NO_ERROR);
            if (renamedOver) {
                WriteBytes(dir / "other", "another program's");
                std::filesystem::rename(dir / "other", target);
            } else {
                WriteBytes(target, "another program's"); // the same file, longer
            }

            ASSERT_EQ(DosExpectReplacedFile(hf, &loaded), NO_ERROR);
            EXPECT_EQ(DosCommitReplacement(hf), ERROR_FILE_CHANGED);
            EXPECT_EQ(ReadBytes(target), "another program's");
            EXPECT_EQ(DosCommitReplacement(hf), ERROR_FILE_CHANGED) << "asked again, still changed";

            FILEIDENTITY now;
            ASSERT_EQ(DosQueryFileIdentity(target.c_str(), &now), NO_ERROR);
            ASSERT_EQ(DosExpectReplacedFile(hf, &now), NO_ERROR); // the user accepts the change
            EXPECT_EQ(DosCommitReplacement(hf), NO_ERROR);
            EXPECT_EQ(ReadBytes(target), "new");
            EXPECT_EQ(dir.Names(), names);

            // Or the user keeps the other program's file: nothing is left of the save.
            ASSERT_EQ(DosOpenReplacement(target.c_str(), &hf), NO_ERROR);
            ASSERT_EQ(DosWrite(hf, "newer", 5, &n), NO_ERROR);
            WriteBytes(target, "changed again");
            ASSERT_EQ(DosExpectReplacedFile(hf, &now), NO_ERROR);
            EXPECT_EQ(DosCommitReplacement(hf), ERROR_FILE_CHANGED);
            DosAbandonReplacement(hf);
            EXPECT_EQ(ReadBytes(target), "changed again");
            EXPECT_EQ(dir.Names(), names);
            for (const auto& name : names)
                std::filesystem::remove(dir / name);
        }
    }
}

// A link planted in a sticky shared folder that the kernel refuses to follow
// for this user (fs.protected_symlinks) is not followed by hand either.
TEST_F(Replace, ALinkTheSystemWillNotFollowIsNeverWrittenThrough)
{
    WriteBytes(dir / "victim", "victim's");
    std::filesystem::create_symlink(dir / "victim", dir / "doc.txt");
    auto names = dir.Names();
    DosInjectFault(DosOp::FollowLink, 1, EACCES); // as the protection says
    HFILE hf = 0;
    EXPECT_EQ(DosOpenReplacement((dir / "doc.txt").c_str(), &hf), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadBytes(dir / "victim"), "victim's");
    EXPECT_EQ(dir.Names(), names);

    std::FILE* setting = std::fopen("/proc/sys/fs/protected_symlinks", "r");
    const bool protectedLinks = setting && std::fgetc(setting) == '1';
    if (setting)
        std::fclose(setting);
    if (::geteuid() != 0 || !protectedLinks)
        GTEST_SKIP() << "a real protected link needs root and fs.protected_symlinks=1";
    std::filesystem::create_directory(dir / "shared");
    ::chmod((dir / "shared").c_str(), 01777);
    const std::string planted = dir / "shared/doc.txt";
    std::filesystem::create_symlink(dir / "victim", planted);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0); // another user's link
    EXPECT_EQ(SaveBytes(planted, "new"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadBytes(dir / "victim"), "victim's");
}

// The owner's folder is closed to the user, the file open to them: the text
// is made safe in the user's state folder, then written in place.
TEST_F(Replace, AFileInAFolderClosedToTheUserIsSavedInPlaceThroughTheStateFolder)
{
    std::string target = dir / "doc.txt";
    WriteBytes(target, "old text");
    ::chmod(target.c_str(), 0664);
    const ino_t inode = InodeOf(target);
    auto names = dir.Names();
    DosInjectFault(DosOp::Create, 1, EACCES); // beside the target only
    const std::string bytes(300000, 'n');
    ASSERT_EQ(SaveBytes(target, bytes), NO_ERROR);
    EXPECT_TRUE(ReadBytes(target) == bytes);
    EXPECT_EQ(InodeOf(target), inode);
    EXPECT_EQ(ModeOf(target), 0664u);
    EXPECT_EQ(dir.Names(), names);
    const std::string folder = state / "quorvane";
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // Cut short in place: the whole text stays there, found as the target's.
    DosInjectFault(DosOp::Create, 1, EACCES);
    DosInjectFault(DosOp::InPlaceWrite, 2, ENOSPC);
    HFILE hf = 0;
    ULONG n = 0;
    ASSERT_EQ(DosOpenReplacement(target.c_str(), &hf), NO_ERROR);
    ASSERT_EQ(DosWrite(hf, bytes.data(), 200000, &n), NO_ERROR);
    REPLACEMENTINFO info;
    EXPECT_EQ(DosCommitReplacement(hf, &info), ERROR_DISK_FULL);
    EXPECT_EQ(info.keptFile.rfind(folder + "/doc.txt.", 0), 0u) << info.keptFile;
    EXPECT_TRUE(ReadBytes(info.keptFile) == bytes.substr(0, 200000));
    EXPECT_EQ(DosFindKeptTexts(target.c_str()), std::vector<std::string>{info.keptFile});
}

std::string Attribute(const std::string& path, const char* name)
{
    std::string value(4096, '\0');
    ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return n < 0 ? "(none)" : value;
}

// An access ACL in the kernel's form: owner rw, nobody nothing, group r.
std::string AclDenyingNobody()
{
    std::string acl;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put(2, 4); // version
    const std::uint32_t kAny = 0xffffffff;
    for (auto [tag, perm, id] : {std::tuple{0x01u, 6u, kAny}, {0x02u, 0u, 65534u}, {0x04u, 4u, kAny},
                                 {0x10u, 4u, kAny}, {0x20u, 0u, kAny}}) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return acl;
}

// A rename would drop the ACL and the user's attributes: the replacement
// carries them; where it cannot, the text is written in place.
TEST_F(Replace, TheAclAndUserAttributesAreKept)
{
    std::string target = dir / "doc.txt";
    WriteBytes(target, "old");
    const std::string acl = AclDenyingNobody();
    if (::setxattr(target.c_str(), "user.origin", "mail", 4, 0) != 0 ||
        ::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no extended attributes or ACLs here: " << std::strerror(errno);
    for (bool canCopy : {true, false}) {
        SCOPED_TRACE(canCopy ? "by rename" : "in place");
        const ino_t inode = InodeOf(target);
        if (!canCopy)
            DosInjectFault(DosOp::CopyAttributes, 1, EIO);
        ASSERT_EQ(SaveBytes(target, canCopy ? "new" : "newer"), NO_ERROR);
        EXPECT_EQ(ReadBytes(target), canCopy ? "new" : "newer");
        EXPECT_EQ(InodeOf(target) == inode, !canCopy);
        EXPECT_EQ(Attribute(target, "user.origin"), "mail");
        EXPECT_EQ(Attribute(target, "system.posix_acl_access"), acl);
        EXPECT_EQ(ModeOf(target), 0640u);
    }
}

// A save's files carry the whole name of their target (or a hash of it,
// when too long): a name that shares a long beginning with another is not
// taken for it, and a kept text is never taken for a dead save's leftover.
TEST_F(Replace, OnlyADeadSavesUnfinishedFileOfTheSameTargetIsRemoved)
{
    const std::string common(200, 'n');
    for (const std::string& tail : {std::string(".txt"), std::string(40, 'a') + ".txt"}) {
        SCOPED_TRACE(tail.size() > 30 ? "names too long to hold whole" : "names that fit");
        const std::string mine = dir / (common + "1" + tail), other = dir / (common + "2" + tail);
        WriteBytes(mine, "mine");
        WriteBytes(other, "other");
        std::filesystem::create_hard_link(other, dir / "other link");
        // other's kept text, from an in-place save cut short, and a dead save's file of each.
        DosInjectFault(DosOp::InPlaceWrite, 1, EIO);
        REPLACEMENTINFO info;
        HFILE hf = 0;
        ULONG n = 0;
        ASSERT_EQ(DosOpenReplacement(other.c_str(), &hf), NO_ERROR);
        ASSERT_EQ(DosWrite(hf, "other's new", 11, &n), NO_ERROR);
        ASSERT_NE(DosCommitReplacement(hf, &info), NO_ERROR);
        ASSERT_FALSE(info.keptFile.empty());
        std::vector<std::string> dead;
        for (const std::string& target : {mine, other}) {
            const auto before = dir.Names();
            const pid_t pid = StartStoppedSave(target);
            ASSERT_GT(pid, 0);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            for (const auto& name : dir.Names())
                if (!before.count(name))
                    dead.push_back(dir / name);
        }
        ASSERT_EQ(dead.size(), 2u);
        const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        for (const std::string& path : {dead[0], dead[1], info.keptFile})
            ::utimensat(AT_FDCWD, path.c_str(), anHourAgo, 0);

        ASSERT_EQ(SaveBytes(mine, "mine, saved"), NO_ERROR);
        EXPECT_FALSE(std::filesystem::exists(dead[0])) << "my dead save's file stays";
        EXPECT_TRUE(std::filesystem::exists(dead[1])) << "the other file's dead save's file went";
        EXPECT_EQ(ReadBytes(info.keptFile), "other's new");
        ASSERT_EQ(SaveBytes(other, "other, saved"), NO_ERROR);
        EXPECT_FALSE(std::filesystem::exists(dead[1]));
        EXPECT_EQ(ReadBytes(info.keptFile), "other's new") << "a kept text was removed";
        EXPECT_EQ(DosFindKeptTexts(other.c_str()), std::vector<std::string>{info.keptFile});
        EXPECT_TRUE(DosFindKeptTexts(mine.c_str()).empty());
        for (const auto& name : dir.Names())
            std::filesystem::remove(dir / name);
    }
}

// SIGTERM or SIGINT in the middle of a save ends the program as before, but
// only after the temporary file is gone: nothing is left beside the target.
TEST_F(Replace, TerminatingSignalsRemoveTheTemporaryFileFirst)
{
    std::string target = dir / "doc.txt";
    WriteBytes(target, "old");
    auto names = dir.Names();
    for (int sig : {SIGTERM, SIGINT}) {
        pid_t pid = StartStoppedSave(target);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(dir.Names().size(), names.size() + 1);
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_EQ(dir.Names(), names) << strsignal(sig);
        EXPECT_EQ(ReadBytes(target), "old");
    }
}

// A child saves 24 MiB in editor-sized chunks and is killed at different
// points of the save: the target holds the old bytes until the commit and the
// new bytes after it, whole either way. The child stops at the chosen point
// and waits there to be killed, so every kill lands where it is meant to.
TEST_F(Replace, KilledSaveLeavesOldOrNewContentWhole)
{
    std::string target = dir / "big.txt";
    std::string old(3 << 20, 'o');
    std::string fresh(24 << 20, '\0');
    for (size_t i = 0; i < fresh.size(); ++i)
        fresh[i] = static_cast<char>('a' + i % 26);
    constexpr size_t kChunk = 36608;
    const size_t chunks = (fresh.size() + kChunk - 1) / kChunk;

    // Chunks written before the kill; -1 lets the save finish.
    for (long stopAfter : {0L, 1L, long(chunks / 2), long(chunks), -1L}) {
        WriteBytes(target, old);
        int pipefd[2];
        ASSERT_EQ(::pipe(pipefd), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipefd[0]);
            HFILE hf = 0;
            if (DosOpenReplacement(target.c_str(), &hf))
                ::_exit(2);
            for (size_t pos = 0, written = 0;; pos += kChunk, ++written) {
                if (long(written) == stopAfter) {
                    (void)!::write(pipefd[1], "s", 1); // stopped here: kill me
                    for (;;)
                        ::pause();
                }
                if (pos >= fresh.size())
                    break;
                ULONG want = static_cast<ULONG>(std::min<size_t>(kChunk, fresh.size() - pos)), n = 0;
                if (DosWrite(hf, fresh.data() + pos, want, &n) || n != want)
                    ::_exit(3);
            }
            ::_exit(DosCommitReplacement(hf) ? 4 : 0);
        }
        ::close(pipefd[1]);
        if (stopAfter >= 0) {
            char c;
            ASSERT_EQ(::read(pipefd[0], &c, 1), 1);
            ::kill(pid, SIGKILL);
        }
        ::close(pipefd[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "child failed: " << WEXITSTATUS(status);

        const std::string got = ReadBytes(target);
        if (stopAfter >= 0)
            EXPECT_TRUE(got == old) << "killed after " << stopAfter << " chunks: " << got.size() << " bytes";
        else
            EXPECT_TRUE(got == fresh) << "finished: " << got.size() << " bytes";
    }
}

} // namespace
