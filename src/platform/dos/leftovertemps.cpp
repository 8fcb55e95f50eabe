// Removing what saves killed outright (SIGKILL, a crash) left beside their
// targets: temporary files no signal handler had the chance to remove, of
// saves that had not yet touched the target (a kept file has another name and
// is never looked at here). Only a file that no save can still be using goes:
// one from before this program started that no running process holds open.
#include "dosinternal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using FileKey = std::pair<dev_t, ino_t>;

timespec Now()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

const timespec programStart = Now();

bool Before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool IsNumber(const char* s)
{
    return *s && std::all_of(s, s + std::char_traits<char>::length(s), [](unsigned char c) { return std::isdigit(c); });
}

// Every file that a process this user may look at holds open. Processes of
// other users hide their descriptors; the files looked for here are the
// caller's own, which its own processes would hold.
std::set<FileKey> FilesHeldOpen()
{
    std::set<FileKey> held;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return held;
    while (dirent* process = ::readdir(proc)) {
        if (!IsNumber(process->d_name))
            continue;
        const std::string fdDir = std::string("/proc/") + process->d_name + "/fd";
        int dirFd = ::open(fdDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            continue;
        DIR* fds = ::fdopendir(dirFd);
        if (!fds) {
            ::close(dirFd);
            continue;
        }
        while (dirent* fd = ::readdir(fds)) {
            struct stat st;
            if (IsNumber(fd->d_name) && ::fstatat(dirFd, fd->d_name, &st, 0) == 0)
                held.emplace(st.st_dev, st.st_ino);
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return held;
}

} // namespace

void dosimpl::RemoveLeftoverTemps(const std::string& dir, const std::string& prefix)
{
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* entries = ::fdopendir(dirFd);
    if (!entries) {
        ::close(dirFd);
        return;
    }
    std::vector<std::pair<std::string, FileKey>> leftovers;
    while (dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || !dosimpl::IsTempSuffix(name.substr(prefix.size())))
            continue;
        struct stat st;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && Before(st.st_mtim, programStart))
            leftovers.push_back({name, {st.st_dev, st.st_ino}});
    }
    if (!leftovers.empty()) {
        const std::set<FileKey> held = FilesHeldOpen();
        for (const auto& [name, key] : leftovers)
            if (!held.count(key))
                ::unlinkat(dirFd, name.c_str(), 0);
    }
    ::closedir(entries);
}
