// Runs quorvane-html2text as a process: its output bytes, exit codes and messages.
#include "tempdir.h"
#include "toolrun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// Each test gets its own scratch directory, so files written by one test are not seen by the next.
class Html2TextTool : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        WriteBytes(scratch_ / name, bytes);
        return scratch_ / name;
    }

    // Hides the global function of the same name, hence the :: in the body.
    ToolRun RunTool(const std::vector<std::string>& args, int stdoutFd = -1)
    {
        return ::RunTool(QV_HTML2TEXT, args, dir_, {}, stdoutFd);
    }

    // Must stay above dir_: members are initialised in declaration order, and dir_ is read from
    // this one.
    TempDir scratch_;
    const std::string dir_ = scratch_.path();
};

TEST_F(Html2TextTool, WritesTheConvertedFixture)
{
    const std::string dir = QV_HTML_FIXTURES;
    const ToolRun run = RunTool({dir + "/page.html"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, ReadBytes(dir + "/page.txt"));
    EXPECT_EQ(run.err, "");
}

TEST_F(Html2TextTool, ConvertsWhateverTheName)
{
    // The s suffix keeps the bytes behind the zero byte, where a plain literal would end. The zero
    // ends the text, so "rest" is missing from the output, while the byte 0x84 passes through
    // unchanged.
    const std::string path = Write("notes.txt", "<b>A&amp;B</b>\r\n\x84\0<i>rest</i>"s);
    const ToolRun run = RunTool({path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "A&B\r\n\x84");
}

TEST_F(Html2TextTool, EmptyFileGivesNoOutput)
{
    const ToolRun run = RunTool({Write("empty.htm", "")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

TEST_F(Html2TextTool, UnreadableFileFailsWithReason)
{
    const std::string fifo = dir_ + "/pipe.htm";
    // A plain open of a FIFO for reading blocks until a writer comes, so a tool that opened first
    // and checked later would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    for (const Case& c : {Case{dir_ + "/missing.htm", "No such file or directory"},
                          Case{dir_, "Is a directory"},
                          Case{fifo, "Not a regular file"}}) {
        const ToolRun run = RunTool({c.path});
        EXPECT_NE(run.status, 0) << c.path;
        EXPECT_EQ(run.out, "") << c.path;
        EXPECT_EQ(run.err, "quorvane-html2text: " + c.path + ": " + c.reason + "\n");
    }
}

TEST_F(Html2TextTool, WrongArgumentCountPrintsUsage)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                  std::vector<std::string>{"a.htm", "b.htm"}}) {
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // The line end in front of "usage" demands that another line comes before it.
        EXPECT_NE(run.err.find("\nusage: quorvane-html2text [--] FILE\n"), std::string::npos) << run.err;
    }
}

// After "--" a name that looks like an option is the file.
TEST_F(Html2TextTool, DoubleDashEndsTheOptions)
{
    Write("--help", "<b>bold</b>");
    // The file must be given by its bare name, because the path from Write begins with the
    // directory and not with dashes.
    const ToolRun run = ::RunTool(QV_HTML2TEXT, {"--", "--help"}, dir_, dir_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "bold");
}

// With SIGPIPE ignored a write to a pipe without reader fails with EPIPE,
// which must show as a failure rather than a silent success.
TEST_F(Html2TextTool, WriteToClosedPipeFails)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN); // inherited by the child
    // The page must convert to at least one byte, since empty output could be finished without any
    // write that fails.
    const ToolRun run = RunTool({Write("page.htm", "text")}, fds[1]);
    std::signal(SIGPIPE, previous);
    ::close(fds[1]);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvane-html2text: write error: Broken pipe\n");
}

} // namespace
