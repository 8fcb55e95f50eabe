// Fault injection for the file and thread services, for tests: makes the nth
// call of one kind fail with a chosen errno, so error paths run without a full
// disk, a broken medium or an exhausted process (and also as root, which
// ignores permission bits).
#pragma once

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
};

// Makes the nth call (1 = the next) of op fail with errno err. Faults are
// process-wide and each fires once.
void DosInjectFault(DosOp op, int nth, int err);
// Forgets every fault not yet fired.
void DosClearFaults();
