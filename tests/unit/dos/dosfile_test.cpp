// The basic file services: opening only regular files, whole reads and
// writes, checked closes, path information and error texts.
#include "testhooks/faults.h"
#include "pmdos.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the file, path and memory calls against real files in a temporary folder and checks return
// codes, byte counts and error texts. The flag pairs below serve the opens: one opens what exists
// and creates nothing, the other creates or empties a file for writing. Failures that a real disk
// won't produce on demand are armed with DosInjectFault just before the calls they should hit.
// DosErrorText is asked right after the failure it describes, because its answer depends on more
// than the code passed in.
constexpr ULONG kOpenExisting = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
constexpr ULONG kReadMode = OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY;
constexpr ULONG kCreateOrReplace = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
constexpr ULONG kWriteMode = OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;

// Drops the action value, since callers here only look at the return code. The handle is to be
// used and closed only after NO_ERROR.
APIRET OpenForReading(const std::string& path, HFILE* hf)
{
    ULONG action = 0;
    return DosOpen(path.c_str(), hf, &action, 0, FILE_NORMAL, kOpenExisting, kReadMode, nullptr);
}

class DosFile : public ::testing::Test {
protected:
    // Armed faults live outside the fixture, so one that a test never reached would strike a later
    // test in the same process. TearDown also runs after a failed ASSERT has left the test body
    // early.
    void TearDown() override { DosClearFaults(); }
    TempDir dir;
};

TEST_F(DosFile, ReadOpensOnlyRegularFiles)
{
    WriteBytes(dir / "plain", "abc");
    // Nobody opens the write end, so an open that waited for a writer would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "plain", dir / "link");

    struct Case {
        std::string path;
        APIRET rc;
    } cases[] = {
        {dir / "plain", NO_ERROR},
        {dir / "link", NO_ERROR},
        {dir / "missing", ERROR_FILE_NOT_FOUND},
        {dir / "nosuchdir/missing", ERROR_PATH_NOT_FOUND},
        {dir / "folder", ERROR_NOT_REGULAR_FILE},
        {dir / "fifo", ERROR_NOT_REGULAR_FILE}, // must not block waiting for a writer
        {"/dev/zero", ERROR_NOT_REGULAR_FILE},  // would never end
        {"", ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        HFILE hf = 0;
        EXPECT_EQ(OpenForReading(c.path, &hf), c.rc) << c.path;
        if (c.rc == NO_ERROR) {
            EXPECT_EQ(DosClose(hf), NO_ERROR);
        }
    }
}

// They look regular, but /proc/kmsg blocks in read and /proc/self/pagemap
// never ends. One file of each pseudo file system mounted here.
TEST_F(DosFile, ReadRefusesFilesOfKernelPseudoFileSystems)
{
    // Shows that the file type alone can't tell these files apart, and makes sure the loop has at
    // least one path to check.
    ASSERT_TRUE(std::filesystem::is_regular_file("/proc/self/status"));
    for (const char* path : {"/proc/self/status", "/proc/self/pagemap", "/sys/kernel/mm/transparent_hugepage/enabled",
                             "/sys/power/state", "/sys/fs/cgroup/cgroup.controllers",
                             "/sys/fs/cgroup/unified/cgroup.controllers", "/sys/fs/cgroup/pids/tasks",
                             "/sys/kernel/debug/sleep_time", "/sys/kernel/tracing/trace",
                             "/sys/kernel/security/lsm"}) {
        // With the error_code overload, a path that is absent or can't be reached yields false
        // instead of throwing, so file systems not mounted on this machine are skipped.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            continue;
        HFILE hf = 0;
        EXPECT_EQ(OpenForReading(path, &hf), ERROR_NOT_REGULAR_FILE) << path;
    }
}

TEST_F(DosFile, OpenActionsCreateReplaceOrFail)
{
    std::string path = dir / "f";
    HFILE hf = 0;
    ULONG action = 0;

    ASSERT_EQ(DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL, kCreateOrReplace, kWriteMode, nullptr), NO_ERROR);
    EXPECT_EQ(action, FILE_CREATED);
    ULONG written = 0;
    ASSERT_EQ(DosWrite(hf, "hello", 5, &written), NO_ERROR);
    EXPECT_EQ(written, 5u);
    ASSERT_EQ(DosClose(hf), NO_ERROR);
    EXPECT_EQ(ReadBytes(path), "hello");

    // Same flags as the first open, but the file now exists, so the replace half applies: the five
    // bytes of "hello" are gone though nothing is written before the close.
    ASSERT_EQ(DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL, kCreateOrReplace, kWriteMode, nullptr), NO_ERROR);
    EXPECT_EQ(action, FILE_TRUNCATED);
    ASSERT_EQ(DosClose(hf), NO_ERROR);
    EXPECT_EQ(ReadBytes(path), "");

    ASSERT_EQ(DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL, kOpenExisting, kReadMode, nullptr), NO_ERROR);
    EXPECT_EQ(action, FILE_EXISTED);
    ASSERT_EQ(DosClose(hf), NO_ERROR);

    // Create-only refuses an existing file; open-only never creates one.
    EXPECT_NE(DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, kWriteMode, nullptr),
              NO_ERROR);
    EXPECT_EQ(DosOpen((dir / "new").c_str(), &hf, &action, 0, FILE_NORMAL, kOpenExisting, kReadMode, nullptr),
              ERROR_FILE_NOT_FOUND);
    // A failed open must not leave an empty file behind either.
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
}

// A read is filled until the file ends, so only the last chunk is short; a
// file of a whole number of chunks ends with one empty read.
TEST_F(DosFile, ReadFillsChunksUntilTheEnd)
{
    // The sizes sit around the 32768-byte chunk: empty, a single byte, one below, exactly one
    // chunk, and two chunks plus 4464 bytes.
    for (size_t size : {0u, 1u, 32767u, 32768u, 70000u}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        WriteBytes(dir / "f", bytes);

        HFILE hf = 0;
        ASSERT_EQ(OpenForReading(dir / "f", &hf), NO_ERROR);
        std::string got;
        std::vector<ULONG> chunks;
        std::vector<char> buf(32768);
        ULONG n = 0;
        // A count below 32768 is the only end signal, and it comes with NO_ERROR. A file of 32768
        // bytes therefore reads as 32768 and then 0.
        do {
            ASSERT_EQ(DosRead(hf, buf.data(), 32768, &n), NO_ERROR);
            chunks.push_back(n);
            got.append(buf.data(), n);
        } while (n == 32768);
        EXPECT_EQ(DosClose(hf), NO_ERROR);
        EXPECT_EQ(got, bytes) << size;
        // Full chunks plus the final short or empty read: 0 bytes give 1 read, 32767 give 1, 32768
        // give 2 and 70000 give 3.
        EXPECT_EQ(chunks.size(), size / 32768 + 1) << size;
    }
}

TEST_F(DosFile, WriteFaultsAreReportedWithTheSystemsReason)
{
    HFILE hf = 0;
    ULONG action = 0;
    ASSERT_EQ(DosOpen((dir / "f").c_str(), &hf, &action, 0, FILE_NORMAL, kCreateOrReplace, kWriteMode, nullptr),
              NO_ERROR);
    ULONG written = 99;

    // Counting starts here: the first write passes and the second fails.
    DosInjectFault(DosOp::Write, 2, ENOSPC);
    EXPECT_EQ(DosWrite(hf, "abcd", 4, &written), NO_ERROR);
    EXPECT_EQ(DosWrite(hf, "efgh", 4, &written), ERROR_DISK_FULL);
    // The failing call has to set the count itself; the value of the earlier successful write must
    // not survive.
    EXPECT_EQ(written, 0u);
    EXPECT_STREQ(DosErrorText(ERROR_DISK_FULL), std::strerror(ENOSPC));

    // Error 0 cuts the write to half, 2 of 4 bytes, and still returns NO_ERROR. A caller notices
    // only by comparing the count with what it asked for.
    DosInjectFault(DosOp::Write, 1, 0); // a short write
    EXPECT_EQ(DosWrite(hf, "ijkl", 4, &written), NO_ERROR);
    EXPECT_EQ(written, 2u);

    DosInjectFault(DosOp::Close, 1, EIO);
    EXPECT_EQ(DosClose(hf), ERROR_WRITE_FAULT);
    EXPECT_STREQ(DosErrorText(ERROR_WRITE_FAULT), std::strerror(EIO));
    EXPECT_EQ(DosClose(hf), ERROR_INVALID_HANDLE); // the handle is gone all the same
    // "abcd" from the first write, nothing of the refused "efgh", and "ij" from the short one. The
    // failed close took none of it back.
    EXPECT_EQ(ReadBytes(dir / "f"), "abcdij");
}

// A folder is "Is a directory" wherever it is met; other files that are not
// regular have no system error, and the text names the code.
TEST_F(DosFile, ErrorTextsOfWhatIsNotARegularFile)
{
    HFILE hf = 0;
    // The same code yields two different texts in this test, so the text follows the most recent
    // failure and must be fetched before another call fails.
    EXPECT_EQ(OpenForReading(dir.path(), &hf), ERROR_NOT_REGULAR_FILE);
    EXPECT_STREQ(DosErrorText(ERROR_NOT_REGULAR_FILE), "Is a directory");
    EXPECT_EQ(OpenForReading("/dev/null", &hf), ERROR_NOT_REGULAR_FILE);
    EXPECT_STREQ(DosErrorText(ERROR_NOT_REGULAR_FILE), "Not a regular file");
    // The buffer and count pointers are null, so the handle has to be refused before either is
    // used.
    EXPECT_EQ(DosRead(12345, nullptr, 0, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_STRNE(DosErrorText(ERROR_INVALID_HANDLE), "");
}

TEST_F(DosFile, PathInfoTellsAMissingFileFromAMissingDirectory)
{
    WriteBytes(dir / "file", "12345");
    std::filesystem::create_directory(dir / "sub");
    // The split is whether the folder part of the path exists: "sub/new.txt" lacks only its last
    // name, while "nosuchdir/a.txt" lacks the folder. With a trailing slash the last name itself
    // counts as a folder, so "nosuchdir/" is a missing path, not a missing file.
    struct Case {
        std::string path;
        APIRET rc;
    } cases[] = {
        {dir / "file", NO_ERROR},
        {dir / "sub", NO_ERROR},
        {dir / "sub/", NO_ERROR},
        {dir / "new.txt", ERROR_FILE_NOT_FOUND},
        {dir / "sub/new.txt", ERROR_FILE_NOT_FOUND},
        {dir / "nosuchdir/a.txt", ERROR_PATH_NOT_FOUND},
        {dir / "file/a.txt", ERROR_PATH_NOT_FOUND}, // a file on the way
        {dir / "nosuchdir/", ERROR_PATH_NOT_FOUND},
        {"", ERROR_INVALID_NAME},
        {"/" + std::string(5000, 'x'), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const auto& c : cases) {
        FILESTATUS3 fs{};
        EXPECT_EQ(DosQueryPathInfo(c.path.c_str(), FIL_STANDARD, &fs, sizeof fs), c.rc) << c.path;
    }
}

TEST_F(DosFile, PathInfoFillsSizeAndAttributes)
{
    WriteBytes(dir / "file", "12345");
    FILESTATUS3 fs{};
    ASSERT_EQ(DosQueryPathInfo((dir / "file").c_str(), FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
    EXPECT_EQ(fs.cbFile, 5u);
    EXPECT_EQ(fs.attrFile & FILE_DIRECTORY, 0u);
    EXPECT_NE(fs.fdateLastWrite.value, 0);
    ASSERT_EQ(DosQueryPathInfo(dir.path().c_str(), FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
    EXPECT_NE(fs.attrFile & FILE_DIRECTORY, 0u);
    // Four bytes can't hold a FILESTATUS3, so the call must refuse the size even though the path
    // is good.
    EXPECT_EQ(DosQueryPathInfo((dir / "file").c_str(), FIL_STANDARD, &fs, 4), ERROR_INVALID_PARAMETER);
}

TEST(DosMem, FreesOnlyBlocksItGaveOut)
{
    PVOID p = nullptr;
    ASSERT_EQ(DosAllocMem(&p, 36863, PAG_READ | PAG_WRITE | PAG_COMMIT), NO_ERROR);
    ASSERT_NE(p, nullptr);
    // Touches each of the requested bytes, so a block smaller than asked for can show up, above
    // all under a memory checker.
    std::memset(p, 0xAB, 36863);
    int local = 0;
    EXPECT_NE(DosFreeMem(&local), NO_ERROR);
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    // DosFreeMem takes the pointer by value, so p still holds the old address; a second free has
    // to be refused, not passed on to the allocator.
    EXPECT_NE(DosFreeMem(p), NO_ERROR);
    EXPECT_NE(DosAllocMem(&p, 0, PAG_COMMIT), NO_ERROR);
}

} // namespace
