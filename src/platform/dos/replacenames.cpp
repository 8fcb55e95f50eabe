// Where a save's temporary file lives and what it is called, and finding the
// files that interrupted in-place saves kept.
#include "dosinternal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace dosimpl;

namespace {

// NamesBeside checks the length with this mark alone, so kKeptMark must be no longer; both are 8
// bytes.
constexpr const char* kSaveMark = ".qvsave-";
constexpr const char* kKeptMark = ".qvkept-";
// Marks of a name that is a hash: no whole name can end its prefix with them.
constexpr const char* kSaveMarkHashed = ".qvsaveh-";
constexpr const char* kKeptMarkHashed = ".qvkepth-";
constexpr size_t kMaxName = NAME_MAX;

// 128 bits of two FNV-1a runs: a different name gets a different hash.
std::string Hash(const std::string& s)
{
    std::uint64_t a = 0xcbf29ce484222325ULL, b = 0x6c62272e07bb0142ULL;
    for (unsigned char c : s) {
        a = (a ^ c) * 0x100000001b3ULL;
        b = (b ^ c) * 0x9e3779b97f4a7c15ULL;
    }
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return text;
}

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    // With no buffer given, getcwd allocates one of the needed size, which is freed below; when it
    // fails, the path stays relative.
    char* cwd = ::getcwd(nullptr, 0);
    std::string abs = cwd ? std::string(cwd) + "/" + path : path;
    std::free(cwd);
    return abs;
}

// The first absolute path among XDG_STATE_HOME, HOME and the user's passwd entry decides; a
// relative value is passed over. Empty when there is none, which the callers read as no state
// folder.
std::string StateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/quorvane";
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : "";
    if (base.empty()) {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            base = pw->pw_dir;
        else
            return {};
    }
    return base + "/.local/state/quorvane";
}

// Kept files in dir named prefix and six characters, with their times.
void CollectKept(const std::string& dir, const std::string& prefix,
                 std::vector<std::pair<timespec, std::string>>* found)
{
    // StateFolder found nothing; dir.back() below also needs a folder that is not empty.
    if (dir.empty())
        return;
    DIR* entries = ::opendir(dir.c_str());
    if (!entries)
        return;
    while (dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        // The length is checked first, so the rest after the prefix is six characters: for
        // ".a.txt.qvkept-" (14) only names of 20 pass.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0 ||
            !IsTempSuffix(name.substr(prefix.size())))
            continue;
        const std::string path = dir + (dir.back() == '/' ? "" : "/") + name;
        struct stat st;
        // lstat, so a symbolic link with a fitting name is left out rather than followed.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found->push_back({st.st_mtim, path});
    }
    ::closedir(entries);
}

} // namespace

std::string dosimpl::DirOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string dosimpl::NameOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows links in the last part of the path only, one step a round, and gives up with ELOOP after
// 40. A path that lstat cannot find counts as resolved, so a new file, or a link to one, still
// gets its final name.
bool dosimpl::ResolveLinks(std::string path, std::string* out, int* err)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = path;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) {
            *err = errno;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        // A relative link counts from the folder that holds it: "/tmp/a" linking to "b" becomes
        // "/tmp/b".
        path = (!link.empty() && link[0] == '/') ? link : DirOf(path) + "/" + link;
    }
    *err = ELOOP;
    return false;
}

bool dosimpl::IsTempSuffix(const std::string& s)
{
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c); });
}

// Hidden, and marked as a save's, so that removing the leftovers of killed
// saves cannot take a file of the user's such as ".NAME.backup".
TempNames dosimpl::NamesBeside(const std::string& finalPath)
{
    const std::string name = NameOf(finalPath);
    TempNames names{DirOf(finalPath), {}, {}};
    // The dot, the mark and the suffix take 15 bytes, so where NAME_MAX is 255 a name of up to 240
    // bytes is used as it is; a longer one gives way to its 32-digit hash.
    if (1 + name.size() + std::char_traits<char>::length(kSaveMark) + 6 <= kMaxName) {
        names.savePrefix = "." + name + kSaveMark;
        names.keptPrefix = "." + name + kKeptMark;
    } else {
        const std::string hash = Hash(name);
        names.savePrefix = "." + hash + kSaveMarkHashed;
        names.keptPrefix = "." + hash + kKeptMarkHashed;
    }
    return names;
}

// The name is there for the user to recognise; the hash of the whole path
// makes the prefix the target's alone, so the name may be cut.
TempNames dosimpl::NamesInStateFolder(const std::string& finalPath)
{
    TempNames names{StateFolder(), {}, {}};
    if (names.dir.empty())
        return names;
    // At most 60 + 1 + 32 + 8 + 6 = 107 bytes once the suffix is added, so no length check is
    // needed.
    const std::string stem = NameOf(finalPath).substr(0, 60) + "." + Hash(AbsolutePath(finalPath));
    names.savePrefix = stem + kSaveMark;
    names.keptPrefix = stem + kKeptMark;
    return names;
}

// Makes each missing folder from the top down, private to the user, and returns 0 or an errno
// value.
int dosimpl::MakeStateFolder(const std::string& dir)
{
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = dir.find('/', slash + 1);
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st;
    // EEXIST is let pass above for a plain file too; only this tells whether a folder is there.
    if (::stat(dir.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::vector<std::string> DosFindKeptTexts(PCSZ target)
{
    std::vector<std::string> kept;
    if (!target || !*target)
        return kept;
    std::string finalPath;
    int err = 0;
    // Links that cannot be followed are no reason to find nothing: the name as given is searched
    // for.
    if (!ResolveLinks(target, &finalPath, &err))
        finalPath = target;
    std::vector<std::pair<timespec, std::string>> found;
    const TempNames beside = NamesBeside(finalPath), state = NamesInStateFolder(finalPath);
    CollectKept(beside.dir, beside.keptPrefix, &found);
    CollectKept(state.dir, state.keptPrefix, &found);
    // Newest first, by nanoseconds where the seconds are equal.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec > b.first.tv_sec : a.first.tv_nsec > b.first.tv_nsec;
    });
    for (auto& [time, path] : found)
        kept.push_back(std::move(path));
    return kept;
}
