// Runs quorvane-html2text as a process: its output bytes, exit codes and messages.
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace std::string_literals;

namespace {

struct ToolRun {
    int status = -1; // exit code, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};


class Html2TextTool : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        WriteBytes(scratch_ / name, bytes);
        return scratch_ / name;
    }

    // Runs the tool with args; stdout and stderr go to files, so nothing can
    // fill a pipe. A run that does not end within 10 s is killed and fails.
    // stdoutFd, when given, becomes the child's standard output instead.
    ToolRun RunTool(const std::vector<std::string>& args, int stdoutFd = -1)
    {
        ToolRun run;
        const std::string outPath = dir_ + "/.out", errPath = dir_ + "/.err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdoutFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        std::vector<char*> argv;
        std::string program = QV_HTML2TEXT;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        pid_t pid = -1;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0) << "cannot start " << program;
        if (rc != 0)
            return run;

        int wstatus = 0;
        for (int waited = 0;; waited += 10) {
            const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
            if (done == pid)
                break;
            if (waited >= 10000) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &wstatus, 0);
                ADD_FAILURE() << "the tool did not finish within 10 s";
                break;
            }
            ::usleep(10000);
        }
        if (WIFEXITED(wstatus))
            run.status = WEXITSTATUS(wstatus);
        if (stdoutFd < 0)
            run.out = ReadBytes(outPath);
        run.err = ReadBytes(errPath);
        return run;
    }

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
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("usage: quorvane-html2text FILE", 0), 0u) << run.err;
    }
}

// With SIGPIPE ignored a write to a pipe without reader fails with EPIPE,
// which must show as a failure rather than a silent success.
TEST_F(Html2TextTool, WriteToClosedPipeFails)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN); // inherited by the child
    const ToolRun run = RunTool({Write("page.htm", "text")}, fds[1]);
    std::signal(SIGPIPE, previous);
    ::close(fds[1]);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvane-html2text: write error: Broken pipe\n");
}

} // namespace
