// The whole search on a small directory tree: which files the directory
// list leads to, which are left out or never opened, and what is found.
#include "filesearch/orderedsearch.h"
#include "filesearch/searchwalk.h"
#include "tempdir.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <sys/stat.h>

using namespace std::string_literals;

namespace {

using qvtest::PrintTo;

// What one search reported through its events. Repeated paths are kept, so a directory walked
// twice shows up twice.
struct Outcome {
    APIRET rc = NO_ERROR;
    std::vector<std::string> found;   // paths as found, in order
    std::vector<std::string> reading; // upper-cased paths, in order
};

// Runs one search in this process and records its events. The callbacks write into the local
// result by reference, which holds because they are used only while RunFileSearch runs.
Outcome Search(const std::string& dirList, const std::vector<std::string>& typed, SearchMode mode)
{
    Outcome out;
    SearchEvents events;
    events.reading = [&](const std::string& upper) { out.reading.push_back(upper); };
    events.found = [&](const std::string& path, const std::string&) { out.found.push_back(path); };
    out.rc = RunFileSearch(dirList.c_str(), MakeSearchTerms(typed, mode), events);
    return out;
}

// Takes its argument by value, so the caller's vector keeps the order in which the paths were
// found.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The tree every case searches, with the current directory at its root:
//   docs/         the files below, plus a subdirectory, a hidden file, a FIFO,
//                 a link to /dev/zero and a link to itself
//   old.dbase/    a directory whose name holds an excluded extension
//   abc/, abcd/   directories named by a line of 3 and of 4 characters
class SearchTree : public testing::Test {
protected:
    void SetUp() override
    {
        // The current directory belongs to the whole process, so it is saved here and TearDown
        // puts it back for the tests that follow.
        ASSERT_NE(::getcwd(previous_, sizeof previous_), nullptr);
        // No dot in the random part: every excluded extension starts with one,
        // and the exclusion test sees the whole path.
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvsearch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        ASSERT_EQ(::chdir(root_.c_str()), 0);
        for (const char* d : {"docs", "docs/sub", "old.dbase", "abc", "abcd", "other"})
            std::filesystem::create_directory(d);
        WriteBytes("docs/alpha.txt", "alpha on one line\nand beta on another\n");
        WriteBytes("docs/beta.txt", "only Beta here\n");
        // The hex escape ends at the p, which is no hex digit, so the file starts with the single
        // byte 0x84 followed by "pfel".
        WriteBytes("docs/apfel.txt", "\x84pfel\n");
        WriteBytes("docs/blanks.txt", "two  words\n");
        // The line end cuts "alpha" in two, so a search for alpha must not list this file.
        WriteBytes("docs/span.txt", "alp\nha\n");
        // The excluded extension stands in the middle of the name. The text would match, so only
        // the exclusion keeps this file out of the results; the same goes for main.class.
        WriteBytes("docs/notes.exe.txt", "alpha beta\n");
        WriteBytes("docs/main.class", "alpha beta\n");
        WriteBytes("docs/.hidden.txt", "alpha beta\n");
        WriteBytes("docs/sub/deep.txt", "alpha beta\n");
        // Opening a FIFO for reading normally blocks until a writer comes, so a walk that opened
        // this one could hang the test.
        ASSERT_EQ(::mkfifo("docs/fifo.txt", 0600), 0);
        std::filesystem::create_symlink("/dev/zero", "docs/zero.txt");
        // The target is taken relative to docs, so the link leads to itself and can never be
        // resolved.
        std::filesystem::create_symlink("loop.txt", "docs/loop.txt");
        WriteBytes("old.dbase/inside.txt", "alpha beta\n");
        WriteBytes("abc/gamma.txt", "gamma\n");
        WriteBytes("abcd/gamma.txt", "gamma\n");
        WriteBytes("other/gamma.txt", "gamma\n");
    }
    void TearDown() override
    {
        // Leaves the tree before deleting it, so that the process does not stay in a directory
        // that is gone.
        ASSERT_EQ(::chdir(previous_), 0);
        std::filesystem::remove_all(root_);
    }

    std::string root() const { return root_; }

    std::string root_;
    char previous_[4096];
};

// One row of the table: a directory list, the terms as typed, the mode, and the files that must be
// found.
struct WalkCase {
    const char* name;
    std::string dirList; // "@" stands for the tree's root
    std::vector<std::string> typed;
    SearchMode mode;
    std::vector<std::string> found; // relative to the root, sorted
};

class WalkTable : public SearchTree, public testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTable, FindsTheseFiles)
{
    const WalkCase& c = GetParam();
    std::string list = c.dirList;
    for (std::size_t at; (at = list.find('@')) != std::string::npos;)
        list.replace(at, 1, root());
    WriteBytes("dirs.lst", list);
    std::vector<std::string> expected;
    // A list line with the root in it yields absolute paths, written in the table with a leading
    // slash; a relative line yields relative paths. Only the former get the root put in front:
    // "/docs/alpha.txt" becomes root + "/docs/alpha.txt", while "abcd/gamma.txt" stays.
    for (const std::string& f : c.found)
        expected.push_back(f.front() == '/' ? root() + f : f);
    const Outcome out = Search(kDirListName, c.typed, c.mode);
    EXPECT_EQ(out.rc, NO_ERROR);
    // The order of entries within a directory is not fixed, so both sides are sorted. Sorting
    // keeps duplicates, so DirectoryListedTwiceWalkedTwice really needs the path two times.
    EXPECT_EQ(Sorted(out.found), Sorted(expected));
}

const SearchMode And = SearchMode::And;
const SearchMode Or = SearchMode::Or;

// The rows without terms show the two modes at their limit: And has nothing left to fail and lists
// each file it can read, Or has nothing that could match and lists none. In the rows with abc and
// abcd both directories hold a matching file, so only the length of the line decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkTable,
    testing::Values(
        WalkCase{"OrOneTerm", "@/docs\n", {"alpha"}, Or, {"/docs/alpha.txt"}},
        WalkCase{"OrTermInTheLastField", "@/docs\n", {"", "", "", "beta"}, Or, {"/docs/alpha.txt", "/docs/beta.txt"}},
        WalkCase{"AndTermsOnDifferentLines", "@/docs\n", {"alpha", "beta"}, And, {"/docs/alpha.txt"}},
        WalkCase{"AndWithoutTermsListsEveryReadableFile", "@/docs\n", {"", "", "", ""}, And,
                 {"/docs/alpha.txt", "/docs/apfel.txt", "/docs/beta.txt", "/docs/blanks.txt", "/docs/span.txt"}},
        WalkCase{"OrWithoutTermsListsNothing", "@/docs\n", {"", "", "", ""}, Or, {}},
        WalkCase{"UpperCaseAccentNotFound", "@/docs\n", {"\x8EPFEL"}, Or, {}},
        WalkCase{"LowerCaseAccentFound", "@/docs\n", {"\x84pfel"}, Or, {"/docs/apfel.txt"}},
        WalkCase{"InnerBlanksKept", "@/docs\n", {"  two  words "}, Or, {"/docs/blanks.txt"}},
        WalkCase{"ExcludedDirectoryPart", "@/old.dbase\n", {"alpha"}, Or, {}},
        WalkCase{"ShortLinesIgnoredRelativeLinesUsed", "abc\nabcd\n", {"gamma"}, Or, {"abcd/gamma.txt"}},
        WalkCase{"LastLineWithoutLineEndKeepsItsEnd", "abc\r\nabcd", {"gamma"}, Or, {"abcd/gamma.txt"}},
        WalkCase{"OneTrailingSlashRemoved", "@/other/\n", {"gamma"}, Or, {"/other/gamma.txt"}},
        WalkCase{"CrLfLines", "@/other\r\n", {"gamma"}, Or, {"/other/gamma.txt"}},
        WalkCase{"DirectoryListedTwiceWalkedTwice", "@/other\n@/other\n", {"gamma"}, Or,
                 {"/other/gamma.txt", "/other/gamma.txt"}},
        WalkCase{"MissingDirectoryPassedOver", "@/none\n@/other\n", {"gamma"}, Or, {"/other/gamma.txt"}}),
    qvtest::RowName{});

TEST_F(SearchTree, OnlyWhatIsReadIsShownAndNothingElseIsOpened)
{
    WriteBytes("dirs.lst", root() + "/docs\n");
    const Outcome out = Search(kDirListName, {"", "", "", ""}, SearchMode::And);
    // The FIFO, the device, the loop, the hidden file, the subdirectory and
    // the excluded names are never opened, so never shown.
    std::vector<std::string> expected;
    // These names are already in sorted order, so the expected vector can be compared with the
    // sorted result as it stands.
    for (const char* name : {"ALPHA.TXT", "APFEL.TXT", "BETA.TXT", "BLANKS.TXT", "SPAN.TXT"}) {
        std::string upper = root() + "/DOCS/" + name;
        // The random part of the root may hold lower-case letters, so the whole path is folded, as
        // the reading event reports it.
        UpperCaseAZ(upper);
        expected.push_back(upper);
    }
    EXPECT_EQ(Sorted(out.reading), expected);
    // And without terms matches whatever it reads, so each path shown must also be a path found.
    EXPECT_EQ(out.found.size(), out.reading.size());
}

TEST_F(SearchTree, DirectoriesInTheOrderOfTheirLines)
{
    // The directory other is named twice, once relative and once absolute, and each time its file
    // is reported in the spelling of that line. Each directory holds one file, so the result can
    // be compared without sorting.
    WriteBytes("dirs.lst", "other\nabcd\n" + root() + "/other\n");
    EXPECT_EQ(Search(kDirListName, {"gamma"}, SearchMode::Or).found,
              (std::vector<std::string>{"other/gamma.txt", "abcd/gamma.txt", root() + "/other/gamma.txt"}));
}

TEST_F(SearchTree, MissingOrUnreadableListEndsTheSearchAtOnce)
{
    // No list has been written yet, so this search meets a missing file. The second one meets a
    // FIFO of the same name, which has to be refused and not waited for.
    EXPECT_EQ(Search(kDirListName, {"gamma"}, SearchMode::Or).rc, ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(::mkfifo("dirs.lst", 0600), 0);
    const Outcome out = Search(kDirListName, {"gamma"}, SearchMode::Or);
    EXPECT_EQ(out.rc, ERROR_NOT_REGULAR_FILE);
    EXPECT_TRUE(out.reading.empty());
}

TEST_F(SearchTree, OnlyRegularFilesOpen)
{
    HFILE hf;
    // A FIFO, a link to a device and a directory are each refused; the link shows that its target
    // is judged, not the link itself.
    for (const char* path : {"docs/fifo.txt", "docs/zero.txt", "docs/sub"})
        EXPECT_NE(OpenSearchFile(path, &hf), NO_ERROR) << path;
    EXPECT_NE(OpenSearchFile("docs/loop.txt", &hf), NO_ERROR);
}

// /proc/self/pagemap never ends and /proc/kmsg blocks: the files of the
// kernel's pseudo file systems are never read (folders that are missing
// here are passed over). /proc/self/exe links to a file on a real file
// system, the test program, and is read like any file.
TEST_F(SearchTree, KernelPseudoFilesAreNeverRead)
{
    WriteBytes("dirs.lst", "/proc\n/proc/self\n/sys/kernel\n/sys/kernel/mm/transparent_hugepage\n/sys/fs/cgroup\n"
                           "/sys/fs/cgroup/unified\n/sys/kernel/debug\n/sys/kernel/tracing\n/sys/kernel/security\n");
    const Outcome out = Search(kDirListName, {"a"}, SearchMode::Or);
    EXPECT_EQ(out.rc, NO_ERROR);
    // Only the reading events are compared, since whether the program's own file matches the term
    // does not matter here.
    EXPECT_EQ(out.reading, std::vector<std::string>{"/PROC/SELF/EXE"});
}

TEST_F(SearchTree, HundredMegabyteSingleLine)
{
    std::string line = "start ";
    // 100u << 20 is 104857600 bytes without a line end. One term stands before them and one after,
    // so And succeeds only if the matcher gets through the whole line and remembers the first hit.
    line.append(100u << 20, 'x');
    line += " the end";
    WriteBytes("other/huge.txt", line);
    WriteBytes("dirs.lst", "other\n");
    EXPECT_EQ(Search(kDirListName, {"START", "the end"}, SearchMode::And).found,
              (std::vector<std::string>{"other/huge.txt"}));
}

// One list line with the answer expected for it; dir is what the output string must hold after the
// call.
struct LineCase {
    const char* name;
    const char* line;
    bool used;
    const char* dir;
};

class DirListLines : public testing::TestWithParam<LineCase> {};

TEST_P(DirListLines, NameADirectoryOrNothing)
{
    const LineCase& c = GetParam();
    // The preset value shows that a rejected line leaves the output string untouched.
    std::string dir = "unchanged";
    EXPECT_EQ(DirectoryFromLine(c.line, &dir), c.used);
    EXPECT_EQ(dir, c.dir);
}

// Only one trailing slash goes: "/docs//" becomes "/docs/". Blanks are kept, since they may belong
// to a directory's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirListLines,
    testing::Values(LineCase{"Empty", "", false, "unchanged"},
                    LineCase{"ThreeCharactersAndTheLineEndAreFour", "abc", false, "unchanged"},
                    LineCase{"FourCharactersAreEnough", "abcd", true, "abcd"},
                    LineCase{"RootAloneIgnored", "/", false, "unchanged"},
                    LineCase{"OneTrailingSlashRemoved", "/docs//", true, "/docs/"},
                    LineCase{"SpacesArePartOfThePath", " /a b ", true, " /a b "},
                    LineCase{"WithoutSlashUnchanged", "DOCS", true, "DOCS"}),
    qvtest::RowName{});

TEST(ExcludedPaths, AnywhereInTheUpperCasedPath)
{
    for (const char* path : {"/A/NOTES.EXE.TXT", "/OLD.DBASE/A.TXT", "/A/MAIN.CLASS", "/A/X.DB", "/A/X.INF"})
        EXPECT_TRUE(IsExcludedPath(path)) << path;
    // ".EX" is not a whole excluded extension and "EXE" lacks the dot. The lower-case path passes
    // because the function does not fold case: callers must hand it an upper-cased path.
    for (const char* path : {"/A/NOTES.TXT", "/A/X.EX", "/A/EXE", "/a/x.exe"})
        EXPECT_FALSE(IsExcludedPath(path)) << path;
}

// Read-ahead changes neither what is found nor its order.
TEST_F(SearchTree, ReadAheadKeepsTheOrder)
{
    // The fixed seed gives the same mix of files in each run, about one in three with the needle.
    std::mt19937 rng(7);
    std::string list;
    for (const char* d : {"run1", "run2", "run3"}) {
        std::filesystem::create_directory(d);
        for (int i = 0; i < 60; ++i)
            WriteBytes(std::string(d) + "/f" + std::to_string(i), rng() % 3 ? "nothing\n" : "some needle\n");
        list += std::string(d) + "\n";
    }
    // Naming run2 again at the end makes its hits come a second time, so a search that dropped
    // repeated paths would fail.
    WriteBytes("dirs.lst", list + "run2\n");
    const SearchTerms terms = MakeSearchTerms({"needle"}, SearchMode::Or);
    // The plain search gives the reference. It is left unsorted, because the ordered search has to
    // deliver the very same sequence with any of the reader counts below.
    const std::vector<std::string> oneByOne = Search(kDirListName, {"needle"}, SearchMode::Or).found;
    // Makes sure there are enough hits for a wrong order to show.
    ASSERT_GT(oneByOne.size(), 20u);
    for (unsigned readers : {1u, 2u, 4u}) {
        std::vector<std::string> found;
        EXPECT_EQ(RunOrderedSearch(kDirListName, terms, readers, [&](const std::string& p) { found.push_back(p); }),
                  NO_ERROR);
        EXPECT_EQ(found, oneByOne) << readers << " readers";
    }
}

} // namespace
