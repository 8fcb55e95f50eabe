// Runs one of the command-line programs as a process, for tests of what it
// prints and how it exits.
#pragma once

#include "tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct ToolRun {
    int status = -1; // exit code, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs program with args. Standard output and error go to files in
// scratchDir, so nothing can fill a pipe; stdoutFd, when given, becomes the
// child's standard output instead. cwd, when given, is the child's current
// directory. A run that does not end within 10 s is killed and fails.
inline ToolRun RunTool(std::string program, const std::vector<std::string>& args, const std::string& scratchDir,
                       const std::string& cwd = {}, int stdoutFd = -1)
{
    ToolRun run;
    const std::string outPath = scratchDir + "/.out", errPath = scratchDir + "/.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> copies = args;
    std::vector<char*> argv{program.data()};
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child inherits the current directory at the spawn.
    char previous[4096];
    if (!cwd.empty()) {
        EXPECT_NE(::getcwd(previous, sizeof previous), nullptr);
        EXPECT_EQ(::chdir(cwd.c_str()), 0);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    if (!cwd.empty()) {
        EXPECT_EQ(::chdir(previous), 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "cannot start " << program;
    if (rc != 0)
        return run;

    int wstatus = 0;
    for (int waited = 0;; waited += 10) {
        if (::waitpid(pid, &wstatus, WNOHANG) == pid)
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
