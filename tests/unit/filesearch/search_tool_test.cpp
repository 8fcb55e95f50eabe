// Runs quorvane-search as a process: what it prints, in which order, and
// its exit status and messages.
#include "filesearch/searchwalk.h"
#include "tempdir.h"
#include "toolrun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace {

// Each test gets its own scratch directory, and the relative paths in the lists and in the
// expected output start from there.
class SearchTool : public testing::Test {
protected:
    void SetUp() override
    {
        // The current directory of the tool; no dot in the random part, so
        // no excluded extension can appear in the paths by chance.
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvsearch-XXXXXX").string();
        // mkdtemp writes the random part into the string itself, so it needs the writable buffer
        // from data(); the finished name is copied to dir_ afterwards.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        for (const char* d : {"fruit", "more"})
            std::filesystem::create_directory(dir_ + "/" + d);
        WriteBytes(dir_ + "/fruit/one.txt", "apple\npear\n");
        WriteBytes(dir_ + "/fruit/two.txt", "pear\n");
        WriteBytes(dir_ + "/more/three.txt", "APPLE PEAR\n");
        // The list names more before fruit, against the alphabet, so output in list order cannot
        // be mistaken for sorted output. Runs without --dirs read this file.
        WriteBytes(dir_ + "/dirs.lst", "more\nfruit\n");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the tool in the scratch directory.
    ToolRun Run(const std::vector<std::string>& args) { return RunTool(QV_SEARCH_TOOL, args, dir_, dir_); }

    std::string dir_;
};

TEST_F(SearchTool, PrintsFoundFilesInTheOrderOfTheList)
{
    ToolRun run = Run({"apple"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "more/three.txt\nfruit/one.txt\n");
    EXPECT_EQ(run.err, "");

    // Blanks around a term are dropped and case is ignored, so "  Apple " finds both files. And
    // looks at the whole file: one.txt holds its two terms on different lines.
    run = Run({"--and", "pear", "  Apple "});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "more/three.txt\nfruit/one.txt\n");

    // Finding nothing has its own status, 1, with no message; status 2 is kept for errors.
    run = Run({"--and", "pear", "plum"});
    EXPECT_EQ(run.status, 1) << "nothing found";
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST_F(SearchTool, TakesAnotherListAndTermsThatLookLikeOptions)
{
    WriteBytes(dir_ + "/fruit/dash.txt", "-x marks\n");
    WriteBytes(dir_ + "/only-fruit.lst", "fruit\n");
    // After the double dash, -X is a term and not an option, and it matches the lower-case "-x
    // marks".
    ToolRun run = Run({"--dirs", "only-fruit.lst", "--", "-X"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "fruit/dash.txt\n");
    EXPECT_EQ(Run({"--dirs=only-fruit.lst", "apple"}).out, "fruit/one.txt\n");
}

// With --null each path ends with a NUL byte, so a name holding a line end
// stays one path.
TEST_F(SearchTool, NullEndsEachPathWithANulByte)
{
    std::filesystem::create_directory(dir_ + "/oddnames");
    WriteBytes(dir_ + "/oddnames/two\nlines.txt", "apple\n");
    WriteBytes(dir_ + "/odd.lst", "more\noddnames\n");
    for (const char* null : {"-0", "--null"}) {
        const ToolRun run = Run({"--dirs", "odd.lst", null, "apple"});
        EXPECT_EQ(run.status, 0);
        // The length is given because the literal holds NUL bytes, at which a plain conversion
        // would stop: 14 + 1 for the first path and 22 + 1 for the second make 38.
        EXPECT_EQ(run.out, std::string("more/three.txt\0oddnames/two\nlines.txt\0", 38)) << null;
    }
}

// Read-ahead must not change the order: many files, one line each.
TEST_F(SearchTool, SameOrderAsOneFileAtATime)
{
    std::string list;
    for (int d = 0; d < 4; ++d) {
        const std::string name = "many" + std::to_string(d);
        std::filesystem::create_directory(dir_ + "/" + name);
        // A file holds the term when (i * 7 + d) % 3 is 0: for d = 0 these are f0, f3, f6 and so
        // on. Hits and misses thus alternate in a different phase in each directory.
        for (int i = 0; i < 100; ++i)
            WriteBytes(dir_ + "/" + name + "/f" + std::to_string(i), (i * 7 + d) % 3 ? "no\n" : "yes\n");
        list += name + "\n";
    }
    WriteBytes(dir_ + "/many.lst", list);
    std::string expected;
    SearchEvents events;
    events.found = [&](const std::string& path, const std::string&) { expected += path + "\n"; };
    char previous[4096];
    // The search in this process supplies the expected order. The list holds relative names, so
    // the process must move into the scratch directory for it and back again afterwards.
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    RunFileSearch("many.lst", MakeSearchTerms({"yes"}, SearchMode::Or), events);
    ASSERT_EQ(::chdir(previous), 0);
    // Without this check, two empty results would pass as the same order.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Run({"--dirs", "many.lst", "yes"}).out, expected);
}

TEST_F(SearchTool, UsageAndListErrorsExitWithTwo)
{
    // In turn: no term, an option but no term, five terms, an option without its value, and an
    // unknown option.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--and"}, {"a", "b", "c", "d", "e"}, {"--dirs"}, {"--bogus", "a"}}) {
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: quorvane-search [--and] [--null] [--dirs FILE] TERM..."), std::string::npos);
    }
    ToolRun run = Run({"--dirs", "missing.lst", "apple"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quorvane-search: cannot read missing.lst: No such file or directory\n");
    run = Run({"--dirs", "fruit", "apple"});
    EXPECT_EQ(run.status, 2);
    // Finding the text at position 0 means the message starts with it; the system's reason after
    // it is left open.
    EXPECT_EQ(run.err.rfind("quorvane-search: cannot read fruit: ", 0), 0u) << run.err;
    EXPECT_EQ(Run({"--help"}).status, 0);
}

} // namespace
