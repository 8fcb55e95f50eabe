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
};

HFILE AddHandle(FileEntry entry);
// False when hf is not an open handle.
bool LookupHandle(HFILE hf, FileEntry* entry);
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

// Removes, from dir, the files named prefix followed by six letters or
// digits (a temporary name as mkstemp makes it) that are regular files of
// the calling user, last written before this program started and held open
// by no running process: what saves killed outright left behind.
void RemoveLeftoverTemps(const std::string& dir, const std::string& prefix);

// Path information from a stat record; path's last component decides FILE_HIDDEN.
void FillStatus(const std::string& path, const struct stat& st, FILESTATUS3* fs);

} // namespace dosimpl
