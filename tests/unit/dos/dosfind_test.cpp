// Directory search: which entries a pattern and attribute return, and the
// life of search handles.
#include "pmdos.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Every name a search returns, in a sorted set.
std::set<std::string> Find(const std::string& pattern, ULONG attribute, HDIR hdir = HDIR_SYSTEM)
{
    std::set<std::string> names;
    FILEFINDBUF3 buf;
    // The count goes in as the number of entries wanted and comes back as the number returned, so
    // each call here yields at most one name.
    ULONG count = 1;
    APIRET rc = DosFindFirst(pattern.c_str(), &hdir, attribute, &buf, sizeof buf, &count, FIL_STANDARD);
    // Any code but NO_ERROR ends the loop, so the checks below it tell a search that ran out from
    // one that failed: the former gives ERROR_NO_MORE_FILES and sets the count to 0.
    while (rc == NO_ERROR && count == 1) {
        EXPECT_EQ(buf.cchName, std::strlen(buf.achName));
        names.insert(buf.achName);
        rc = DosFindNext(hdir, &buf, sizeof buf, &count);
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
    return names;
}

// Each test gets a fresh tree with one entry of each kind the search must tell apart: plain,
// without extension, hidden, directory, link to a file, dangling link and FIFO.
class DosFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteBytes(dir / "a.txt", "12345");
        WriteBytes(dir / "b.log", "");
        WriteBytes(dir / "noext", "");
        WriteBytes(dir / ".hidden", "");
        std::filesystem::create_directory(dir / "sub");
        WriteBytes(dir / "sub/deep.txt", "");
        std::filesystem::create_symlink(dir / "a.txt", dir / "link.txt");
        std::filesystem::create_symlink(dir / "gone", dir / "dangling.txt");
        ::mkfifo((dir / "fifo.txt").c_str(), 0600);
    }
    TempDir dir;
};

TEST_F(DosFind, PatternAndAttributeChooseTheEntries)
{
    using Names = std::set<std::string>;
    // The pattern *.* also matches noext, which has no dot. FILE_NORMAL alone leaves out .hidden
    // and sub.
    EXPECT_EQ(Find(dir / "*.*", FILE_NORMAL), (Names{"a.txt", "b.log", "noext", "link.txt"}));
    EXPECT_EQ(Find(dir / "*.txt", FILE_NORMAL), (Names{"a.txt", "link.txt"}));
    // The question mark takes the one character before the dot, so link.txt and noext fall out.
    EXPECT_EQ(Find(dir / "?.*", FILE_NORMAL), (Names{"a.txt", "b.log"}));
    // Even with the wider attribute, dangling.txt and fifo.txt stay out, and sub/deep.txt is
    // missing because a search does not descend.
    EXPECT_EQ(Find(dir / "*", FILE_NORMAL | FILE_DIRECTORY | FILE_HIDDEN),
              (Names{"a.txt", "b.log", "noext", "link.txt", ".hidden", "sub"}));
}

TEST_F(DosFind, EntriesCarrySizeAndAttributes)
{
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst((dir / "a.*").c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
    // HDIR_CREATE is only a request: the call must overwrite it with the handle that later calls
    // use.
    EXPECT_NE(hdir, HDIR_CREATE);
    EXPECT_STREQ(buf.achName, "a.txt");
    EXPECT_EQ(buf.cbFile, 5u);
    EXPECT_EQ(buf.attrFile & FILE_DIRECTORY, 0u);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
    EXPECT_EQ(DosFindClose(hdir), ERROR_INVALID_HANDLE);
}

TEST_F(DosFind, NothingFoundStillLeavesAHandleToClose)
{
    std::filesystem::create_directory(dir / "empty");
    HDIR hdir = HDIR_SYSTEM;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    // An empty directory gives an error from the first call, yet the handle is open and its close
    // must succeed.
    EXPECT_EQ(DosFindFirst((dir / "empty/*.*").c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
              ERROR_NO_MORE_FILES);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);

    // A missing directory, or a file in the place of one, is a path error and not an empty result.
    EXPECT_EQ(DosFindFirst((dir / "nosuchdir/*.*").c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
              ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosFindFirst((dir / "a.txt/*.*").c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
              ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(count, 0u);
}

TEST_F(DosFind, CreatedHandlesSearchIndependently)
{
    HDIR outer = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst((dir / "*.*").c_str(), &outer, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
    // DosFindFirst already delivered one entry, so the set starts with it; the loop adds the other
    // three, which makes the 4 checked below.
    std::set<std::string> names{buf.achName};
    // A whole search on another handle in between changes nothing for the first.
    EXPECT_EQ(Find(dir / "sub/*.*", FILE_NORMAL, HDIR_CREATE), std::set<std::string>{"deep.txt"});
    while (DosFindNext(outer, &buf, sizeof buf, &count) == NO_ERROR)
        names.insert(buf.achName);
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(DosFindClose(outer), NO_ERROR);
}

} // namespace
