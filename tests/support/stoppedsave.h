// A save in a child process that stops once its temporary file is written
// and holds it open until a signal ends the child: what a save looks like
// to a signal, or to another save, while it runs.
#pragma once

#include "pmdos.h"

#include <string>
#include <sys/types.h>
#include <unistd.h>

// The child's pid once its temporary file exists beside target, or -1.
inline pid_t StartStoppedSave(const std::string& target)
{
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipefd[0]);
        HFILE hf = 0;
        ULONG n = 0;
        if (DosOpenReplacement(target.c_str(), &hf) || DosWrite(hf, "new", 3, &n))
            ::_exit(2);
        (void)!::write(pipefd[1], "s", 1);
        for (;;)
            ::pause();
    }
    ::close(pipefd[1]);
    char c = 0;
    if (pid > 0 && ::read(pipefd[0], &c, 1) != 1)
        pid = -1;
    ::close(pipefd[0]);
    return pid;
}
