// Shared innards of the file services: the handle table, the per-thread
// record of the last system error, and the fault hook used by tests.
#pragma once

#include "../pmdos.h"
#include "testhooks/faults.h"

#include <string>
#include <sys/stat.h>

namespace dosimpl {

// One open file. A replacement handle also knows its temporary file and the
// file it will replace.
struct FileEntry {
    int fd = -1;
    bool replacement = false;
    std::string tempPath;
    std::string finalPath;
    int removalSlot = -1; // see ArmTempRemoval
    bool targetIsLink = false; // the target path named a symbolic link when the replacement began
    bool targetExisted = false; // and the file it led to, then: an in-place write goes into no other
    dev_t targetDevice = 0;
    ino_t targetInode = 0;
    std::string targetPath;    // as the caller named it
    std::string keptPath;      // the name the temporary file takes once whole, before an in-place write
    bool tempBeside = true;    // in the target's folder, so that a rename can put it in place
    bool synced = false;       // flushed to disk
    bool kept = false;         // renamed to keptPath
    bool expecting = false;    // DosExpectReplacedFile gave what the target must still be
    FILEIDENTITY expected{};
};

HFILE AddHandle(FileEntry entry);
// False when hf is not an open handle.
bool LookupHandle(HFILE hf, FileEntry* entry);
// Replaces what an open handle holds; false when hf is not open.
bool UpdateHandle(HFILE hf, const FileEntry& entry);
// Removes the handle and gives back what it held; false when hf is not open.
bool TakeHandle(HFILE hf, FileEntry* entry);

// Records errno err as the reason behind rc for DosErrorText on this thread
// and returns rc.
APIRET Fail(APIRET rc, int err);
// The return code for a failing call's errno; writing tells a write from a read.
APIRET RcFromErrno(int err, bool writing = false);
// Fail(RcFromErrno(err), err).
APIRET FailErrno(int err, bool writing = false);

// Consulted before each system call that can be made to fail in tests:
// returns the errno to fail with, 0 to go ahead, or -1 for a short write.
// Always 0 in the program: only the tests' hook library sets the fault hook
// (testhooks/faults.h), so the program carries no fault table of its own.
int InjectedFault(DosOp op);

// Puts a temporary file on the list that SIGTERM and SIGINT remove before
// they end the process (installing that handling on first use). Returns the
// slot for DisarmTempRemoval, or -1 when the list is full.
int ArmTempRemoval(const std::string& path);
// Takes the file off the list, once it is renamed or removed.
void DisarmTempRemoval(int slot);

// The identity of the file a stat record describes; link: whether the path
// that led to it is a symbolic link.
FILEIDENTITY IdentityOf(const struct stat& st, bool link);

std::string DirOf(const std::string& path);
std::string NameOf(const std::string& path);
// Follows a chain of symbolic links to the path the content really lives at
// (which may not exist yet: a dangling link gets its file created). False,
// with the errno in *err, when a link cannot be read or the chain is too long.
bool ResolveLinks(std::string path, std::string* out, int* err);

// Where a replacement's temporary file goes, and how it is named: a prefix
// and six letters or digits (as mkstemp makes them). The save prefix marks a
// file still being written (the target untouched: a dead save's may go); the
// kept prefix, with the same six characters, a file whose whole text is
// flushed and about to be written in place (never removed unasked). Each
// prefix belongs to one target alone: a name too long to hold whole is
// replaced by a hash of it, never cut.
struct TempNames {
    std::string dir;
    std::string savePrefix;
    std::string keptPrefix;
};
// Beside finalPath, hidden: ".NAME.qvsave-", ".NAME.qvkept-".
TempNames NamesBeside(const std::string& finalPath);
// In the user's state folder ($XDG_STATE_HOME/quorvane, default
// ~/.local/state/quorvane), for a target whose folder is closed to the user:
// "NAME.HASH.qvsave-", with a hash of the target's absolute path. dir is
// empty when no state folder can be named.
TempNames NamesInStateFolder(const std::string& finalPath);
// Creates the state folder (mode 0700) and its parents as needed; 0 or errno.
int MakeStateFolder(const std::string& dir);
// What mkstemp puts in place of its six X: letters and digits.
bool IsTempSuffix(const std::string& s);

// Gives the file open as toFd the ACL and user.* extended attributes of the
// file at from (and no ACL when from has none). False when one of them
// cannot be given.
bool CopyAttributes(const std::string& from, int toFd);

// Removes, from dir, the files named prefix followed by six letters or
// digits (a temporary name as mkstemp makes it) that are regular files of
// the calling user, last written before this program started and held open
// by no running process: what saves killed outright left behind.
void RemoveLeftoverTemps(const std::string& dir, const std::string& prefix);

// Path information from a stat record; path's last component decides FILE_HIDDEN.
void FillStatus(const std::string& path, const struct stat& st, FILESTATUS3* fs);

} // namespace dosimpl
