// Giving a replacement file the ACL and the user's extended attributes of the
// file it replaces, which a rename would otherwise drop.
#include "dosinternal.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/xattr.h>
#include <vector>

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The attributes a save carries over: the access ACL and the user's own.
// Security labels and the like belong to where the file is, not to its text.
bool Carried(const std::string& name)
{
    return name == kAccessAcl || name.compare(0, 5, "user.") == 0;
}

bool NoAttributes(int err)
{
    return err == ENOTSUP || err == ENODATA;
}

} // namespace

bool dosimpl::CopyAttributes(const std::string& from, int toFd)
{
    if (InjectedFault(DosOp::CopyAttributes))
        return false;
    std::vector<char> names;
    for (;;) {
        ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
        if (size < 0)
            return NoAttributes(errno);
        names.resize(static_cast<size_t>(size));
        size = size ? ::listxattr(from.c_str(), names.data(), names.size()) : 0;
        if (size >= 0) {
            names.resize(static_cast<size_t>(size));
            break;
        }
        if (errno != ERANGE) // ERANGE: one was added meanwhile
            return false;
    }
    bool hasAcl = false;
    std::vector<char> value;
    for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const std::string name = names.data() + at;
        if (!Carried(name))
            continue;
        ssize_t size = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (size >= 0) {
            value.resize(static_cast<size_t>(size));
            size = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        }
        if (size < 0 || ::fsetxattr(toFd, name.c_str(), value.data(), static_cast<size_t>(size), 0) != 0)
            return false;
        hasAcl = hasAcl || name == kAccessAcl;
    }
    // A folder's default ACL gave the new file one the old file lacked.
    if (!hasAcl && ::fremovexattr(toFd, kAccessAcl) != 0 && !NoAttributes(errno))
        return false;
    return true;
}
