// Fault injection for the file and thread services, for tests: makes the nth
// call of one kind fail with a chosen errno, so error paths run without a full
// disk, a broken medium or an exhausted process (and also as root, which
// ignores permission bits).
#pragma once

#include <atomic>
#include <functional>

enum class DosOp {
    Read,    // one DosRead
    Access,  // checking that an existing file may be written to (a save's target, DosQueryWritable)
    Create,  // creating a replacement's temporary file
    Write,   // one DosWrite; err 0 makes it a short write instead (half, no error)
    Sync,    // fsync of a file being committed
    Chmod,   // keeping the old file's mode on the replacement
    Close,   // closing a file (DosClose or a commit)
    Rename,  // putting a replacement in place
    SyncDir, // fsync of the directory after a rename
    InPlaceWrite, // one write of the new text over the target, in place
    Thread,       // starting a thread (DosCreateThread)
    FollowLink,   // following a symbolic link to the file it names (as a protected link refuses)
    CopyAttributes, // giving a replacement the target's ACL and extended attributes
};

// Makes the nth call (1 = the next) of op fail with errno err. Faults are
// process-wide and each fires once.
void DosInjectFault(DosOp op, int nth, int err);
// Runs action just before the nth call (1 = the next) of op, once, as if
// another program acted at that moment.
void DosRunBefore(DosOp op, int nth, std::function<void()> action);
// Forgets every fault and action not yet fired.
void DosClearFaults();

namespace dosimpl {
// What the file and thread services consult before each call that can be
// made to fail: the errno to fail with, 0 to go ahead, or -1 for a short
// write. Null in the program; set once a fault is armed.
using FaultHook = int (*)(DosOp op);
extern std::atomic<FaultHook> faultHook;
} // namespace dosimpl
